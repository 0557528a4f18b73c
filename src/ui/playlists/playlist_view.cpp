/*
 * Shows one playlist and lets its owner reorder, trim and edit it. A load fills m_detail and
 * m_source and gives the same order to the PlaylistEdits object. Moves and removals leave the rows
 * alone at first: they go to m_edits, and its moved and removed signals bring the result back to
 * showMoved and showRemoved, which change the rows. Both then call changed, as a saved edit does,
 * so the opener can follow. Until a load succeeds m_detail is empty, which keeps the owner's
 * actions off.
 */
#include "ui/playlists/playlist_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/field_text.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "playback/playback_controller.h"
#include "sdk/requests/playlist_requests.h"
#include "text/voxlet_text.h"
#include "ui/navigation.h"
#include "ui/playlists/playlist_form.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace sonvela::ui {

// Members are built in the order the header declares them, so m_publicId is filled before m_edits
// reads it; the parameter publicId has been moved from by then. Keep m_publicId declared ahead of
// m_edits.
PlaylistView::PlaylistView(wxWindow* parent, app::AppContext& context, std::string publicId)
    : kit::ViewPanel(parent), m_context(context), m_publicId(std::move(publicId)), m_source(context),
      m_edits(PlaylistEdits::of(context, m_publicId)) {
    setTitle("Playlist");
    m_movedConnection = m_edits->moved.connect([this](const MovePlan& plan) { showMoved(plan); });
    m_removedConnection = m_edits->removed.connect([this](const std::string& id) { showRemoved(id); });
}

PlaylistView::~PlaylistView() = default;

void PlaylistView::initUi() {
    m_summary = addTextbox({.caption = "Playlist",
                            .value = kit::fromUtf8("Loading…"),
                            .multiline = true,
                            .readOnly = true,
                            .section = "main"});
    m_summary->SetMinSize(FromDIP(wxSize(-1, 90)));
    addButton({.label = "Play all", .onClick = [this] { playAll(); }, .section = "buttons"});
    m_edit = addButton({.label = kit::fromUtf8("Edit…"),
                        .onClick = [this] { edit(); },
                        .focusable = false,
                        .section = "buttons"});
    m_list = addList({.caption = "Voxlets in this playlist",
                      .source = &m_source,
                      .columns = VoxletListSource::columns(),
                      .header = false,
                      .backend = kit::kDefaultBackend,
                      .section = "main",
                      .proportion = 1});
    m_list->onActivate = [this](std::size_t row) {
        if (row < m_source.count())
            openVoxlet(m_context, m_source.at(row));
    };
    m_list->onContextMenu = [this](std::optional<std::size_t>) {
        // PopupMenu returns once the menu has closed, so the local pointer keeps the menu alive
        // for as long as it is shown.
        if (auto menu = makeMenu())
            m_list->window()->PopupMenu(menu.get());
    };
    m_list->onKey = [this](wxKeyEvent& event) { return onKey(event); };
    // Hidden until the reply tells whether the member owns the playlist; updateSummary then shows
    // it or leaves it hidden.
    m_edit->Hide();
    if (m_context.playback)
        m_playbackConnection = m_context.playback->changed.connect([this] { m_list->refresh(true); });
    load();
}

wxWindow* PlaylistView::focusTarget() {
    return m_summary ? static_cast<wxWindow*>(m_summary) : kit::ViewPanel::focusTarget();
}

wxString PlaylistView::summaryText() const {
    return m_summary ? m_summary->GetValue() : wxString();
}

void PlaylistView::load() {
    m_context.api->call<sdk::models::PlaylistDetailResponse>(
        sdk::playlistRequest(m_publicId), replies().token(),
        replies().wrap([this](Result<sdk::models::PlaylistDetailResponse> reply) {
            // After a failure m_detail stays empty, so ownerMode is false and Edit remains hidden.
            if (!reply.ok()) {
                kit::reportStatus(m_context, m_summary,
                                  kit::fromUtf8("Couldn't load this playlist: " + reply.error().message),
                                  a11y::kInterrupt);
                return;
            }
            m_detail = reply.value().data;
            m_source.items = m_detail->items;
            // The edits start from the same order the rows show, so positions on the page and in
            // the plans agree.
            m_edits->setOrder(m_detail->items);
            updateSummary();
            m_list->refresh(true);
            // An existing selection is kept; otherwise the first row is selected, so the keys have
            // a voxlet to act on.
            if (!m_list->selection() && m_source.count() > 0)
                m_list->select(0);
        }));
}

void PlaylistView::updateSummary() {
    if (!m_detail)
        return;
    setTitle(kit::fromUtf8(format::trim(m_detail->playlist.name)));
    // The count is taken from m_source because showRemoved erases there and leaves m_detail's
    // items as loaded: three loaded and one removed reads as 2 voxlets.
    kit::replaceFieldText(*m_summary, kit::fromUtf8(playlistSummary(*m_detail, m_source.count())));
    m_edit->Show(m_detail->playlist.is_owner);
    layout.relayout();
}

void PlaylistView::changed() {
    if (onChanged)
        onChanged();
}

void PlaylistView::playAll() {
    if (m_source.items.empty()) {
        kit::speak(m_context, "This playlist is empty", a11y::kQueue);
        return;
    }
    m_context.playback->playAll(m_source.items, 0);
}

void PlaylistView::edit() {
    if (!m_detail)
        return;
    const sdk::models::Playlist copy = m_detail->playlist;
    editPlaylist(this, m_context, &copy, [this](const sdk::models::Playlist& stored) {
        // The form's answer replaces the playlist's own fields, while the voxlets on the page stay
        // as they are.
        m_detail->playlist = stored;
        updateSummary();
        changed();
    });
}

void PlaylistView::move(int delta) {
    const auto row = m_list->selection();
    if (!row || *row >= m_source.count())
        return;
    // The id is queued and not the row, because earlier edits may shift the rows before this one
    // is sent. Two quick presses of Alt+Down therefore both move the same voxlet.
    m_edits->move(m_source.at(*row).public_id, delta);
}

void PlaylistView::removeSelected() {
    const auto row = m_list->selection();
    if (!row || *row >= m_source.count())
        return;
    // Queued behind the moves already asked for: a move answered after the removal would put the
    // voxlet back on the screen.
    m_edits->remove(m_source.at(*row).public_id);
}

void PlaylistView::showMoved(const MovePlan& plan) {
    m_source.items = plan.order;
    m_list->refresh(false);
    // Selected by id, since the voxlet now sits on another row; the new order has to be in
    // m_source first.
    m_list->selectKey(plan.movedId);
    // A running screen reader reads the moved row where the focus follows it, with its new position.
    kit::sayOwnChange(m_context, m_list->window(), movedText(plan.target, m_source.items.size()),
                      a11y::kQueue);
    changed();
}

void PlaylistView::showRemoved(const std::string& id) {
    // Matching by id works wherever the voxlet has moved meanwhile, and does nothing if it is no
    // longer listed.
    std::erase_if(m_source.items, [&](const sdk::models::Voxlet& v) { return v.public_id == id; });
    m_list->refresh(true);
    updateSummary();
    kit::speak(m_context, "Removed from the playlist", a11y::kQueue);
    changed();
}

// Returns true when the key was used up. Transcript and play keys come before the owner test, so
// they work on another member's playlist too.
bool PlaylistView::onKey(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const int mods = event.GetModifiers();
    const auto row = m_list->selection();
    if (row && *row < m_source.count() && handleTranscriptKey(m_context, event, m_source.at(*row)))
        return true;
    if (code == WXK_SPACE && mods == wxMOD_NONE && row && *row < m_source.count()) {
        m_context.playback->playOrToggle(m_source.at(*row));
        return true;
    }
    if (!ownerMode())
        return false;
    // Shift is not tested, so Alt+Shift+Up moves as well, while Ctrl+Alt+Up does not. The key
    // counts as handled even when move finds no selected row.
    if ((code == WXK_UP || code == WXK_DOWN) && event.AltDown() && !event.ControlDown()) {
        move(code == WXK_UP ? -1 : 1);
        return true;
    }
    if (code == WXK_DELETE && mods == wxMOD_NONE) {
        removeSelected();
        return true;
    }
    return false;
}

// Play and Transcript keep a copy of the voxlet the menu was made for. The move and remove items
// read the selection again when chosen, through the same methods as the keys.
std::unique_ptr<wxMenu> PlaylistView::makeMenu() {
    const auto row = m_list ? m_list->selection() : std::nullopt;
    if (!row || *row >= m_source.count())
        return nullptr;
    const sdk::models::Voxlet voxlet = m_source.at(*row);
    auto menu = std::make_unique<wxMenu>();
    kit::appendMenuItem(*menu, "&Play\tSpace", [this, voxlet] { m_context.playback->playOrToggle(voxlet); });
    kit::appendMenuItem(*menu, "Play all &from here", [this, id = voxlet.public_id] {
        const auto& items = m_source.items;
        // The position is looked up when the item is chosen, because the rows may have changed
        // since the menu was built. If the voxlet has gone, nothing plays.
        const auto it = std::find_if(items.begin(), items.end(),
                                     [&](const sdk::models::Voxlet& v) { return v.public_id == id; });
        if (it != items.end())
            m_context.playback->playAll(items, static_cast<std::size_t>(it - items.begin()));
    });
    kit::appendMenuItem(*menu, "&Transcript\tCtrl+T", [this, voxlet] { openTranscript(m_context, voxlet); });
    if (ownerMode()) {
        kit::appendMenuItem(*menu, "Move &up\tAlt+Up", [this] { move(-1); });
        kit::appendMenuItem(*menu, "Move &down\tAlt+Down", [this] { move(1); });
        kit::appendMenuItem(*menu, "&Remove from playlist\tDelete", [this] { removeSelected(); });
    }
    return menu;
}

} // namespace sonvela::ui
