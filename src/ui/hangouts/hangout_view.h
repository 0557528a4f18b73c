#pragma once
// The Hangouts tab while the member is in a hangout: the room, and while the hangout has a game
// table, a notebook with the pages "Room" and "Table". It follows the venue's table, tells the
// member about new tables and about a table waiting for them, and starts games (owner and admins).

#include "core/cancel_token.h"
#include "core/signal.h"
#include "kit/view_panel.h"
#include "ui/feeds/view_timer.h"

#include <memory>
#include <string>

class wxNotebook;

namespace sonvela::app {
struct AppContext;
}
namespace sonvela::games {
class VenueTable;
struct TableSummary;
} // namespace sonvela::games
namespace sonvela::hangout {
class HangoutSession;
}

namespace sonvela::ui {

class GameTableView;
class HangoutRoomView;

class HangoutView final : public kit::ViewPanel {
public:
    HangoutView(wxWindow* parent, app::AppContext& context, hangout::HangoutSession& session);
    ~HangoutView() override;

    /// The table's, or the room's People list; null while a room just joined has nobody in it yet,
    /// when the list takes the focus itself as its people come (or after a few seconds without).
    wxWindow* focusTarget() override;
    void showTable();
    void startGame();
    void focusRoom();
    bool tableShown() const;
    bool hasTable() const { return m_tableView != nullptr; }

    HangoutRoomView* room() const { return m_room; }
    GameTableView* tableView() const { return m_tableView; }
    /// The Room and Table notebook while there is a table; null otherwise.
    wxNotebook* notebook() const { return m_tableView ? m_notebook : nullptr; }
    games::VenueTable& venueTable() { return *m_venueTable; }
    /// Expires with the page, so a step posted for it is skipped.
    std::weak_ptr<const bool> alive() const { return m_alive; }
    /// The label of the Table page, or empty without one.
    wxString tablePageText() const;

protected:
    void initUi() override;

private:
    void addTable(const games::TableSummary& table);
    void removeTable();
    void announceTable();
    void tablePageLabel();
    void onTableWaiting(bool waiting, const std::string& key);
    /// Gives the People list the focus it was asked for while empty, unless the member has gone on.
    void focusPeopleAsAsked();

    app::AppContext& m_context;
    hangout::HangoutSession& m_session;
    CancelToken m_token;
    HangoutRoomView* m_room = nullptr;
    wxNotebook* m_notebook = nullptr;
    GameTableView* m_tableView = nullptr;
    std::string m_tableId;
    std::string m_pendingTableId;
    std::unique_ptr<games::VenueTable> m_venueTable;
    bool m_tablesSeen = false;
    bool m_focusWanted = false; ///< asked for the focus while the People list was empty
    int m_focusWaitTicks = 0;
    bool m_waiting = false;
    std::string m_waitingKey;
    std::unique_ptr<ViewTimer> m_timer;
    sonvela::Connection m_tablesConnection;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace sonvela::ui
