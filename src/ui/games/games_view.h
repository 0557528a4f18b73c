#pragma once
// The "Games" page: the member's own tables ("Your games", shown only when there are some) above
// the catalogue, and a status line. Enter opens an own table or starts a game against bots.

#include "kit/view_panel.h"
#include "ui/games/games_list_rows.h"
#include "ui/games/table_rows.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

class wxMenu;
class wxStaticText;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class GamesView : public kit::ViewPanel {
public:
    GamesView(wxWindow* parent, app::AppContext& app);

    /// Reads the own tables (when signed in) and the catalogue again.
    void reload() override;
    wxWindow* focusTarget() override;

    /// The catalogue's menu for the selected row; null without one.
    std::unique_ptr<wxMenu> makeGameActions();
    /// Opens the own table of the row; a hangout's table is only named.
    void openTable(std::size_t row);

    kit::VirtualList* mineList() const { return m_mineList; }
    kit::VirtualList* gamesList() const { return m_gamesList; }
    const TableRows& mineRows() const { return m_mineRows; }
    const TableRows& gameRows() const { return m_gameRows; }
    wxString statusText() const;

protected:
    void initUi() override;

private:
    void loadMine();
    void onMine(const nlohmann::json& payload);
    void onCatalogue(const nlohmann::json& payload);
    void showGameActions();

    app::AppContext& m_app;
    TableRows m_mineRows;
    std::vector<MineTable> m_mine;
    TableRows m_gameRows;
    std::vector<nlohmann::json> m_games;
    kit::VirtualList* m_mineList = nullptr;
    kit::VirtualList* m_gamesList = nullptr;
    wxStaticText* m_status = nullptr;
    bool m_catalogueLoaded = false;
};

/// Pushes a new games page on the current view stack.
void openGames(app::AppContext& app);

} // namespace sonvela::ui
