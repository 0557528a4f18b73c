#pragma once
// One playlist: its summary, Play all, the owner's Edit, and its voxlets, which the owner moves
// with Alt+Up and Alt+Down and takes out with Delete.

#include "core/signal.h"
#include "kit/view_panel.h"
#include "sdk/models/playlist.h"
#include "ui/playlists/playlist_edits.h"
#include "ui/playlists/playlist_rules.h"
#include "ui/voxlets/voxlet_list_source.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class wxButton;
class wxMenu;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class PlaylistView final : public kit::ViewPanel {
public:
    PlaylistView(wxWindow* parent, app::AppContext& context, std::string publicId);
    /// Edits still on their way go on without the page.
    ~PlaylistView() override;

    /// The summary.
    wxWindow* focusTarget() override;

    /// Called after a saved edit, a move or a removal, so the list below reads its rows again.
    std::function<void()> onChanged;

    /// Plays the shown voxlets from the first.
    void playAll();
    /// Moves the selected voxlet by one place; moves wait for the one out before them.
    void move(int delta);
    /// Takes the selected voxlet out of the playlist, after the moves asked for before it.
    void removeSelected();
    /// The selected row's menu, or null without a selection.
    std::unique_ptr<wxMenu> makeMenu();

    bool loaded() const { return m_detail.has_value(); }
    const VoxletListSource& source() const { return m_source; }
    kit::VirtualList* list() const { return m_list; }
    wxString summaryText() const;
    wxButton* editButton() const { return m_edit; }
    /// A move or a removal is on its way.
    bool moving() const { return m_edits->busy(); }
    /// Moves and removals waiting for the one on its way.
    std::size_t waitingEdits() const { return m_edits->waiting(); }

protected:
    void initUi() override;

private:
    bool ownerMode() const { return m_detail && m_detail->playlist.is_owner; }
    void load();
    void updateSummary();
    void edit();
    void showMoved(const MovePlan& plan);
    void showRemoved(const std::string& id);
    bool onKey(wxKeyEvent& event);
    void changed();

    app::AppContext& m_context;
    const std::string m_publicId;
    std::optional<sdk::models::PlaylistDetail> m_detail;
    VoxletListSource m_source;
    std::shared_ptr<PlaylistEdits> m_edits;
    kit::VirtualList* m_list = nullptr;
    wxTextCtrl* m_summary = nullptr;
    wxButton* m_edit = nullptr;
    Connection m_playbackConnection;
    Connection m_movedConnection;
    Connection m_removedConnection;
};

} // namespace sonvela::ui
