#pragma once
// The "Add to playlist" dialog: the member's playlists as a check list, each check or uncheck sent
// at once, and a new playlist made on the way. A row waits while its toggle is out, so the check
// marks never drift from what the service holds.

#include "core/cancel_token.h"
#include "kit/view_panel.h"
#include "sdk/models/playlist.h"
#include "sdk/models/voxlet.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

class wxCheckListBox;

namespace kit {
class FormDialog;
}
namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// "Walks, 3 voxlets": the trimmed name and the count.
std::string playlistRowText(const sdk::models::PlaylistMembership& playlist);

/// The dialog's body over the memberships it does not own.
class PlaylistPicker final : public kit::ViewPanel {
public:
    PlaylistPicker(wxWindow* parent, std::vector<sdk::models::PlaylistMembership>* memberships);
    wxWindow* focusTarget() override;
    /// Rebuilds every row from the memberships, with their counts and checks.
    void refresh();

    std::function<void()> onNewPlaylist;
    wxCheckListBox* list = nullptr;

protected:
    void initUi() override;

private:
    std::vector<sdk::models::PlaylistMembership>* m_memberships;
};

/// The add and remove requests of one open dialog, one per row at a time.
class PlaylistToggles {
public:
    PlaylistToggles(app::AppContext& context, sdk::models::Voxlet voxlet,
                    std::vector<sdk::models::PlaylistMembership>& memberships, CancelToken token);
    /// Sends the change of row `index`; `revert(state)` puts a check mark back. False (and the mark
    /// reverted) while that row's earlier toggle is out.
    bool toggle(std::size_t index, bool checked, std::function<void(bool)> revert);
    bool pending(std::size_t index) const;

    /// The picker whose check list shows the changes; a screen reader says a mark of its own.
    wxWindow* shownIn = nullptr;

private:
    app::AppContext& m_context;
    sdk::models::Voxlet m_voxlet;
    std::vector<sdk::models::PlaylistMembership>& m_memberships;
    CancelToken m_token;
    std::set<std::string> m_pending;
};

/// A look at the dialog before it runs modally, for GUI tests; empty in the program.
using PlaylistDialogHook = std::function<void(kit::FormDialog&, PlaylistPicker&)>;
PlaylistDialogHook& playlistDialogHook();

} // namespace sonvela::ui
