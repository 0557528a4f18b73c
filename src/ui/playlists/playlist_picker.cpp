/*
 * Shows which of the member's playlists contain a voxlet and changes that as boxes are ticked.
 * `addToPlaylist` loads the memberships, then `pickPlaylists` opens a dialog over one vector that
 * the picker draws from and the toggles update. Row numbers in the list are indexes into that
 * vector, so both must keep the same order. Each tick sends its own request at once, and a failed
 * one puts the check mark back. A new playlist is appended as a last row and ticked through the
 * same path.
 */
#include "ui/playlists/playlist_picker.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/accessibility.h"
#include "kit/check_list.h"
#include "kit/context_helpers.h"
#include "kit/form_dialog.h"
#include "kit/text_helpers.h"
#include "sdk/requests/playlist_requests.h"
#include "text/time_text.h"
#include "text/voxlet_text.h"
#include "ui/voxlet_menu.h"

#include <wx/checklst.h>
#include <wx/textdlg.h>

namespace sonvela::ui {

using kit::fromUtf8;
using sdk::models::PlaylistMembership;

std::string playlistRowText(const PlaylistMembership& playlist) {
    return format::trim(playlist.name) + ", " + format::countNoun(playlist.item_count, "voxlet");
}

PlaylistPicker::PlaylistPicker(wxWindow* parent, std::vector<PlaylistMembership>* memberships)
    : kit::ViewPanel(parent), m_memberships(memberships) {}

wxWindow* PlaylistPicker::focusTarget() {
    // `list` is null until `initUi` has run; until then the base class picks the target.
    return list ? list : kit::ViewPanel::focusTarget();
}

void PlaylistPicker::initUi() {
    list = addCheckList({.caption = "&Playlists (checked ones contain this voxlet)", .proportion = 1});
    list->SetMinSize(FromDIP(wxSize(-1, 180)));
    addButton({.label = kit::fromUtf8("&New playlist…"), .onClick = [this] {
                   // Tested at the click, not when the button is made, because the callback is
                   // assigned after construction.
                   if (onNewPlaylist)
                       onNewPlaylist();
               }});
    refresh();
}

void PlaylistPicker::refresh() {
    // Rebuilds the rows from scratch, which loses selection and check marks. The marks are set
    // again from `contains`, which changes only when the service has accepted a toggle.
    list->Clear();
    for (const auto& m : *m_memberships)
        list->Append(fromUtf8(playlistRowText(m)));
    for (std::size_t i = 0; i < m_memberships->size(); ++i)
        list->Check(static_cast<unsigned>(i), (*m_memberships)[i].contains);
    kit::focusARow(list);
}

// Keeps a reference to the caller's vector, which must outlive this object and any request whose
// handler can still run.
PlaylistToggles::PlaylistToggles(app::AppContext& context, sdk::models::Voxlet voxlet,
                                 std::vector<PlaylistMembership>& memberships, CancelToken token)
    : m_context(context), m_voxlet(std::move(voxlet)), m_memberships(memberships), m_token(std::move(token)) {
}

bool PlaylistToggles::pending(std::size_t index) const {
    // `index` must be a valid row; unlike `toggle`, this does not check it.
    return m_pending.contains(m_memberships[index].public_id);
}

// `checked` is the state the box already shows. `revert` receives the state to put back, and the
// result is true only when a request was sent.
bool PlaylistToggles::toggle(std::size_t index, bool checked, std::function<void(bool)> revert) {
    if (index >= m_memberships.size())
        return false;
    // The id and name are copied because the vector can grow while the request is out, which may
    // move its elements.
    const std::string id = m_memberships[index].public_id;
    // One request per row at a time: a second toggle before the answer would let the check mark
    // and the service disagree whichever answer came last.
    if (m_pending.contains(id)) {
        // Say a row was ticked and its add is still out. A second press unticks it and arrives
        // with `checked` false, so `revert(true)` restores the tick that matches the request under
        // way.
        revert(!checked);
        kit::speak(m_context, "Still updating " + format::trim(m_memberships[index].name), a11y::kQueue);
        return false;
    }
    m_pending.insert(id);
    const std::string name = format::trim(m_memberships[index].name);
    auto request = checked ? sdk::addToPlaylistRequest(id, {m_voxlet.public_id})
                           : sdk::removeFromPlaylistRequest(id, m_voxlet.public_id);
    m_context.api->call<sdk::models::PlaylistItemActionResponse>(
        std::move(request), m_token,
        [this, id, name, checked, revert](Result<sdk::models::PlaylistItemActionResponse> reply) {
            // Freed on success and failure alike; otherwise the row would refuse every later
            // toggle.
            m_pending.erase(id);
            // Found again by id, since neither an index nor a pointer taken before the request is
            // sure to hold.
            auto it = std::find_if(m_memberships.begin(), m_memberships.end(),
                                   [&](const PlaylistMembership& m) { return m.public_id == id; });
            if (!reply.ok()) {
                revert(!checked);
                kit::speak(m_context, "Couldn't update " + name + ": " + reply.error().message,
                           a11y::kInterrupt);
                return;
            }
            if (it != m_memberships.end()) {
                it->contains = checked;
                // Keeps the count in step without another load: with 4 voxlets, an accepted add
                // gives 5 and an accepted removal 3.
                it->item_count += checked ? 1 : -1;
            }
            kit::sayOwnChange(m_context, shownIn, (checked ? "Added to " : "Removed from ") + name,
                              a11y::kQueue);
        });
    return true;
}

namespace {

void promptNewPlaylist(wxWindow* dialog, app::AppContext& context, PlaylistPicker& picker,
                       std::vector<PlaylistMembership>& memberships, PlaylistToggles& toggles,
                       const CancelToken& token) {
    wxTextEntryDialog ask(dialog, "Name for the new playlist", "New playlist", wxString(),
                          wxOK | wxCANCEL | wxCENTRE);
    kit::nameAfterMessage(&ask);
    if (ask.ShowModal() != wxID_OK)
        return;
    wxString value = ask.GetValue();
    value.Trim(true).Trim(false);
    // A name of only spaces ends here without a request, just like Cancel.
    if (value.empty())
        return;
    sdk::models::CreatePlaylistRequest body;
    body.name = value.utf8_string();
    // The handler works on the picker, vector and toggles by reference, all of which belong to the
    // open dialog. It takes that dialog's token, cancelled when the dialog ends.
    context.api->call<sdk::models::PlaylistResponse>(
        sdk::newPlaylistRequest(body), token,
        [&context, &picker, &memberships, &toggles](Result<sdk::models::PlaylistResponse> reply) {
            if (!reply.ok()) {
                kit::speak(context, "Couldn't create the playlist: " + reply.error().message,
                           a11y::kInterrupt);
                return;
            }
            const auto& p = reply.value().data;
            // The values follow the field order of `PlaylistMembership`. The closing false is
            // `contains`: the voxlet isn't in the new playlist until the add below is answered.
            memberships.push_back({p.created_at, p.description, p.is_owner, p.item_count, p.name, p.public_id,
                                   p.updated_at, p.visibility, false});
            // The refresh must come first, as it clears the list and would wipe the selection and
            // tick set next.
            picker.refresh();
            // The new playlist is the last row: with 3 before it, the size is now 4 and the row is
            // 3.
            const auto row = static_cast<unsigned>(memberships.size() - 1);
            picker.list->SetSelection(static_cast<int>(row));
            picker.list->Check(row, true);
            picker.list->SetFocus();
            // `Check` raises no check event in wxWidgets, so the add is asked for directly. If it
            // fails, the playlist stays and only its tick is taken back.
            toggles.toggle(row, true, [&picker, row](bool state) { picker.list->Check(row, state); });
        });
}

// `memberships` is taken by value: this copy is the one vector that the picker and the toggles
// share until the dialog ends.
void pickPlaylists(wxWindow* parent, app::AppContext& context, const sdk::models::Voxlet& voxlet,
                   std::vector<PlaylistMembership> memberships) {
    CancelToken token;
    kit::FormDialog dialog(
        parent, {.title = "Add to playlist", .affirmativeLabel = "&Done", .cancelLabel = "Cancel"});
    auto* picker = new PlaylistPicker(&dialog, &memberships);
    PlaylistToggles toggles(context, voxlet, memberships, token);
    // The list is made when the dialog runs; the focus anywhere in the picker is the list's.
    toggles.shownIn = picker;
    picker->onNewPlaylist = [&] {
        promptNewPlaylist(&dialog, context, *picker, memberships, toggles, token);
    };
    dialog.body = picker;
    // Bound on the dialog, which the list's command event propagates up to. The box has already
    // flipped by then, so `IsChecked` gives the new state.
    dialog.Bind(wxEVT_CHECKLISTBOX, [picker, &toggles](wxCommandEvent& event) {
        const auto row = static_cast<unsigned>(event.GetInt());
        toggles.toggle(row, picker->list->IsChecked(row),
                       [picker, row](bool state) { picker->list->Check(row, state); });
    });
    if (auto& hook = playlistDialogHook())
        hook(dialog, *picker);
    // No submit step is set, because each tick has already sent its request. Cancel therefore
    // doesn't undo earlier ticks.
    dialog.run();
    token.cancel();
}

} // namespace

PlaylistDialogHook& playlistDialogHook() {
    static PlaylistDialogHook hook;
    return hook;
}

void addToPlaylist(wxWindow* parent, app::AppContext& context, const sdk::models::Voxlet& voxlet,
                   CancelToken token) {
    // The handler copies the voxlet, as the caller's reference may be gone when the answer comes.
    // `parent` is kept as a plain pointer and must still exist then.
    context.api->call<sdk::models::PlaylistMembershipListResponse>(
        sdk::voxletPlaylistsRequest(voxlet.public_id), std::move(token),
        [parent, &context, voxlet](Result<sdk::models::PlaylistMembershipListResponse> reply) {
            if (!reply.ok()) {
                kit::speak(context, "Couldn't load your playlists: " + reply.error().message,
                           a11y::kInterrupt);
                return;
            }
            pickPlaylists(parent, context, voxlet, std::move(reply).value().data.items);
        });
}

} // namespace sonvela::ui
