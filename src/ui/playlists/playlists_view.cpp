/*
 * Lists one member's playlists and, when that member is the one signed in, lets them make, edit
 * and delete. A reload replaces all rows with the service's answer, while create, edit and remove
 * patch the rows in memory once their change has succeeded. Buttons, keys and menu items pass a
 * row number to shared methods, which check it against the current rows and then go on with a copy
 * or an id. A playlist page opened from here calls reload after its own changes.
 */
#include "ui/playlists/playlists_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "kit/view_stack.h"
#include "sdk/requests/playlist_requests.h"
#include "text/voxlet_text.h"
#include "ui/playlists/playlist_form.h"
#include "ui/playlists/playlist_rules.h"
#include "ui/playlists/playlist_view.h"

#include <wx/menu.h>
#include <wx/stattext.h>

#include <algorithm>

namespace sonvela::ui {

namespace {
/// Of two list reads only the newer answer is shown.
enum PlaylistsReplies { PlaylistsListReply };
} // namespace

wxString PlaylistListSource::text(std::size_t row) const {
    return kit::fromUtf8(playlistRowLabel(items[row]));
}

// The column numbers follow the order of playlistColumns. A column added there needs a case here,
// or its cells stay blank.
wxString PlaylistListSource::cellText(std::size_t row, std::size_t column) const {
    const auto& p = items[row];
    switch (column) {
    case 0:
        return kit::fromUtf8(format::trim(p.name));
    case 1:
        // The cast makes the argument match %lld whatever integer type the model uses.
        return wxString::Format("%lld", static_cast<long long>(p.item_count));
    case 2:
        return kit::fromUtf8(playlistVisibilityLabel(p.visibility));
    default:
        return wxString();
    }
}

std::vector<kit::ListColumn> playlistColumns() {
    return {{"Name", 260}, {"Voxlets", 80}, {"Visibility", 100}};
}

PlaylistsView::PlaylistsView(wxWindow* parent, app::AppContext& context, std::string profileId)
    : kit::ViewPanel(parent), m_context(context), m_profileId(std::move(profileId)) {
    setTitle(isMine() ? "Your playlists" : "Playlists");
}

// The pointer is tested first, so a context without an auth manager counts as not the member's own
// list. The answer is worked out afresh on every call and not stored.
bool PlaylistsView::isMine() const {
    return m_context.auth && kit::signedIn(m_context) && m_context.auth->userId() == m_profileId;
}

void PlaylistsView::initUi() {
    const bool mine = isMine();
    m_list = addList({.caption = mine ? "Your playlists" : "Playlists",
                      .source = &m_source,
                      .columns = playlistColumns(),
                      .header = false,
                      .backend = kit::kDefaultBackend,
                      .section = "main",
                      .proportion = 1});
    m_list->onActivate = [this](std::size_t row) { open(row); };
    m_list->onKey = [this](wxKeyEvent& event) { return onKey(event); };
    m_list->onContextMenu = [this](std::optional<std::size_t> row) {
        if (!row)
            return;
        if (auto menu = makeMenu(*row))
            m_list->window()->PopupMenu(menu.get());
    };
    // The buttons are settled once, when the page is built; onKey and makeMenu ask isMine again at
    // each use.
    if (mine) {
        addButton(
            {.label = kit::fromUtf8("New playlist…"), .onClick = [this] { create(); }, .section = "buttons"});
        addButton({.label = kit::fromUtf8("Edit…"),
                   .onClick =
                       [this] {
                           // Without a selected row the button does nothing.
                           if (const auto row = m_list->selection())
                               edit(*row);
                       },
                   .focusable = false,
                   .section = "buttons"});
        addButton({.label = kit::fromUtf8("Delete…"),
                   .onClick =
                       [this] {
                           if (const auto row = m_list->selection())
                               remove(*row);
                       },
                   .focusable = false,
                   .section = "buttons"});
    }
    m_status = addStatus({.text = kit::fromUtf8("Loading…"), .section = "main"});
    // Comes last because the reply writes to both m_list and m_status, which have to exist by
    // then.
    reload();
}

wxWindow* PlaylistsView::focusTarget() {
    return m_list ? m_list->window() : kit::ViewPanel::focusTarget();
}

wxString PlaylistsView::statusText() const {
    return m_status ? m_status->GetLabelText() : wxString();
}

void PlaylistsView::reload() {
    // Each read is answered in turn; an older answer arriving last would show a stale list.
    m_context.api->call<sdk::models::PlaylistListResponse>(
        sdk::profilePlaylistsRequest(m_profileId), replies().token(),
        replies().latest(PlaylistsListReply, [this](Result<sdk::models::PlaylistListResponse> reply) {
            // A failed read leaves the rows from the last good one in place and changes the
            // status.
            if (!reply.ok()) {
                kit::reportStatus(m_context, m_status,
                                  kit::fromUtf8("Couldn't load playlists: " + reply.error().message),
                                  a11y::kInterrupt);
                return;
            }
            m_source.items = reply.value().data.items;
            m_list->refresh(true);
            // Keeps a selection that is still there and otherwise picks the first row; an empty
            // list has none to pick.
            if (!m_list->selection() && m_source.count() > 0)
                m_list->select(0);
            // An empty result goes through reportStatus with an announcement priority; a filled
            // one just sets the label, such as "3 playlists".
            if (m_source.count() == 0)
                kit::reportStatus(m_context, m_status, kit::fromUtf8(playlistsStatus(0, isMine())),
                                  a11y::kQueue);
            else
                m_status->SetLabelText(kit::fromUtf8(playlistsStatus(m_source.count(), isMine())));
        }));
}

// Plain Delete alone is handled. With a modifier, without a selection or on another member's list
// the key is passed on by returning false.
bool PlaylistsView::onKey(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_DELETE || event.GetModifiers() != wxMOD_NONE)
        return false;
    const auto row = m_list->selection();
    if (!row || !isMine())
        return false;
    remove(*row);
    return true;
}

std::unique_ptr<wxMenu> PlaylistsView::makeMenu(std::size_t row) {
    if (row >= m_source.count())
        return nullptr;
    // The items hold the row number, not the playlist, so they act on whatever is in that row when
    // chosen; open, edit and remove check the range again.
    auto menu = std::make_unique<wxMenu>();
    kit::appendMenuItem(*menu, "&Open\tEnter", [this, row] { open(row); });
    if (isMine()) {
        kit::appendMenuItem(*menu, kit::fromUtf8("&Edit…"), [this, row] { edit(row); });
        kit::appendMenuItem(*menu, kit::fromUtf8("&Delete…\tDelete"), [this, row] { remove(row); });
    }
    return menu;
}

void PlaylistsView::open(std::size_t row) {
    if (row >= m_source.count() || !m_context.stack)
        return;
    const auto& id = m_source.items[row].public_id;
    kit::openPage(*m_context.stack, kit::pageKey("playlist", id), [&] {
        auto* page = new PlaylistView(m_context.stack, m_context, id);
        // The opened page reports a saved edit, a move or a removal, any of which can change what
        // this list shows, such as a voxlet count.
        page->onChanged = replies().wrap([this] { reload(); });
        return page;
    });
}

void PlaylistsView::create() {
    // A null playlist asks the form for a new one, where edit passes a copy to start from. The new
    // row goes on top and is selected by id; the next reload puts the rows in the service's order.
    editPlaylist(this, m_context, nullptr, [this](const sdk::models::Playlist& created) {
        m_source.items.insert(m_source.items.begin(), created);
        m_list->refresh(true);
        m_list->selectKey(created.public_id);
        m_list->focus();
    });
}

void PlaylistsView::edit(std::size_t row) {
    if (row >= m_source.count())
        return;
    // A copy, because a reload may replace the rows while the form is open and leave a reference
    // dangling.
    const sdk::models::Playlist copy = m_source.items[row];
    editPlaylist(this, m_context, &copy, [this](const sdk::models::Playlist& stored) {
        // Found again by id for the same reason: the row number may now belong to another
        // playlist. If the playlist is no longer listed, no row changes.
        for (auto& p : m_source.items)
            if (p.public_id == stored.public_id)
                p = stored;
        m_list->refresh(true);
    });
}

void PlaylistsView::remove(std::size_t row) {
    if (row >= m_source.count())
        return;
    // Copied before the question, since a modal dialog keeps handling events and a reload's answer
    // can replace the rows behind it.
    const sdk::models::Playlist playlist = m_source.items[row];
    // Any answer but Delete ends here, before a request is made.
    if (!ask(this, {.title = "Delete playlist",
                    .message = kit::fromUtf8(deletePlaylistQuestion(playlist)),
                    .okLabel = "Delete",
                    .cancelLabel = "Keep",
                    .warning = true}))
        return;
    m_context.api->call<sdk::models::PlaylistOkResponse>(
        sdk::deletePlaylistRequest(playlist.public_id), replies().token(),
        replies().wrap([this, id = playlist.public_id](Result<sdk::models::PlaylistOkResponse> reply) {
            if (!reply.ok()) {
                kit::speak(m_context, "Couldn't delete: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            // The row goes once the service has confirmed, so a refused delete leaves the list as
            // it was. It is matched by the captured id because positions can shift while the
            // request is out.
            std::erase_if(m_source.items, [&](const sdk::models::Playlist& p) { return p.public_id == id; });
            m_list->refresh(true);
            m_list->focus();
            kit::speak(m_context, "Playlist deleted", a11y::kQueue);
        }));
}

void openPlaylists(app::AppContext& context, const std::string& profileId) {
    // Also does nothing when the context has no page stack to push onto.
    if (profileId.empty() || !context.stack)
        return;
    kit::openPage(*context.stack, kit::pageKey("playlists", profileId),
                  [&] { return new PlaylistsView(context.stack, context, profileId); });
}

} // namespace sonvela::ui
