#pragma once
// One member's playlists: open one, and on the own list make, edit and delete them.

#include "kit/view_panel.h"
#include "sdk/models/playlist.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxMenu;
class wxStaticText;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Rows over the loaded playlists: "Road trip, 3 voxlets, Unlisted".
class PlaylistListSource final : public kit::ListSource {
public:
    std::size_t count() const override { return items.size(); }
    std::string key(std::size_t row) const override { return items[row].public_id; }
    wxString text(std::size_t row) const override;
    /// Name, Voxlets, Visibility; empty past the third column.
    wxString cellText(std::size_t row, std::size_t column) const override;

    std::vector<sdk::models::Playlist> items;
};

/// "Name" 260, "Voxlets" 80, "Visibility" 100.
std::vector<kit::ListColumn> playlistColumns();

class PlaylistsView final : public kit::ViewPanel {
public:
    PlaylistsView(wxWindow* parent, app::AppContext& context, std::string profileId);

    wxWindow* focusTarget() override;
    /// Reads the rows again; of overlapping reads only the newest answer is shown.
    void reload() override;

    /// The menu of a row: Open, and Edit and Delete on the own list.
    std::unique_ptr<wxMenu> makeMenu(std::size_t row);
    /// The question before a delete; a test answers it. Default: the kit's modal question.
    std::function<bool(wxWindow*, const kit::QuestionOptions&)> ask = kit::askYesNo;

    const PlaylistListSource& source() const { return m_source; }
    kit::VirtualList* list() const { return m_list; }
    wxString statusText() const;
    /// The playlist page opened from a row; the new page reloads this list when it changes.
    void open(std::size_t row);

protected:
    void initUi() override;

private:
    bool isMine() const;
    void create();
    void edit(std::size_t row);
    void remove(std::size_t row);
    bool onKey(wxKeyEvent& event);

    app::AppContext& m_context;
    const std::string m_profileId;
    PlaylistListSource m_source;
    kit::VirtualList* m_list = nullptr;
    wxStaticText* m_status = nullptr;
};

/// Pushes a member's playlists ("Your playlists" for the signed-in member); nothing for an empty id.
void openPlaylists(app::AppContext& context, const std::string& profileId);

} // namespace sonvela::ui
