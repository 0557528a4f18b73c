#pragma once
// The inside of the table view, shared by its two files: building and rendering
// (game_table_view.cpp) and the member's keys, menus and questions (game_table_input.cpp).

#include "context/app_context.h"
#include "core/cancel_token.h"
#include "core/signal.h"
#include "games/layout_geometry.h"
#include "games/move_input.h"
#include "games/table_session.h"
#include "ui/games/game_sounds.h"
#include "ui/games/game_table_announcements.h"
#include "ui/games/game_table_view.h"
#include "ui/games/table_canvas.h"
#include "ui/games/table_rows.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class wxBoxSizer;
class wxScrolledWindow;

namespace sonvela::ui {

struct TableMenuEntry;

/// A list and the canvas laid over it; the canvas goes first, so no event of it reaches a list
/// that has gone.
struct TablePair {
    TableRows rows;
    std::unique_ptr<kit::VirtualList> list;
    TableCanvas* canvas = nullptr;

    TablePair() = default;
    TablePair(const TablePair&) = delete;
    TablePair& operator=(const TablePair&) = delete;
    ~TablePair();
    void destroy();
};

/// One zone's pair.
struct ZoneList {
    std::string zoneId;
    wxString name; ///< the zone label last applied as the accessible name
    TablePair pair;
};

/// A pop-up menu's choice: its item only notes what to do, and that runs once the menu has closed
/// and the view is known to be still there (a hangout may replace its table while the menu is open).
struct MenuPick {
    std::function<void()> run;
    /// A menu item's handler that notes `what`.
    std::function<void()> item(std::function<void()> what) {
        return [this, what = std::move(what)] { run = what; };
    }
};

/// What a render takes off the screen. It leaves only after the focus has moved on, to a hidden
/// holder, and is destroyed a while later: a screen reader handles the focus change after the
/// program has made it, and while the control it comes from still lives it reads where the focus
/// arrived; once that control is gone it silently takes the new one.
struct Retired {
    std::vector<std::unique_ptr<ZoneList>> zones;
    std::vector<wxButton*> buttons;
    std::vector<wxWindow*> hidden; ///< shown windows that stay but go out of sight
    /// True when one of them holds the focus.
    bool holds(const wxWindow* focus) const;
    bool empty() const { return zones.empty() && buttons.empty(); }
    /// Moves the zones and buttons into `holder` and hides the other windows.
    void park(wxWindow* holder);
    /// Moves the zones and buttons to `into`, to be destroyed later.
    void handOver(Retired& into);
    void destroy();
};

struct GameTableView::Impl {
    Impl(GameTableView& view, app::AppContext& app, std::string tableId, wxString title, Host host,
         Seams seams);
    ~Impl();

    // Building and rendering.
    void build();
    void overlay(TablePair& pair);
    void placeOverlays();
    void placePair(TablePair& pair, const wxRect& span);
    void relayoutScroll();
    void arrange();
    void startWhenShown();
    void onTimer();
    void onUpdate(const games::TableSession::Update& update);
    std::optional<std::string> render(bool full);
    void renderZones(Retired& retired);
    void renderBar(Retired& retired);
    void renderControls(Retired& retired);
    /// Gives the buttons of `actions` their labels, tips and fonts; a button whose action went is
    /// retired, except a focused one, which takes a new action of the same row when there is one.
    void syncButtons(const std::vector<const games::Action*>& actions,
                     std::map<std::string, wxButton*>& buttons, std::vector<std::string>& order,
                     Retired& retired, const std::function<void(wxButton&, const games::Action&)>& style);
    void fillZone(ZoneList& zone, const games::Zone& data, const games::ZoneInput* input);
    void fillPair(TablePair& pair);
    /// Gives the pair its new rows, telling the list only what changed.
    void showRows(TablePair& pair, std::vector<TableRows::Row> next);
    /// Gives the zones that follow the window's room (square tiles, boards) their share of it.
    void fitRoom();
    /// Sizes the side column for the panel's width; true when it changed.
    bool fitColumns();
    const games::Zone* lookupZone(const std::string& id) const;
    /// Where the focus goes when what held it leaves: a zone that takes a piece now (on the first
    /// piece that can be taken), else the zone nearest before the old control in `before` (the
    /// keyboard order it was in), else the first bar button, else the prompt.
    wxWindow* focusNext(const wxWindow* old, const std::vector<wxWindow*>& before, const Retired& retired);
    /// The zone list whose window this is, or null.
    ZoneList* zoneOf(const wxWindow* window) const;
    bool shown() const;
    bool watched() const;
    bool inside(const wxWindow* window) const;
    void onRefused(const std::string& message);
    void onOpenFailed(const std::string& message);
    /// As the table opens: true, once, when the page was asked for the focus meanwhile and the
    /// prompt is to take it now (the page shows, and the focus is not already in it).
    bool takeFocusOnOpen();
    /// True when the focus the page was asked for waits until the page has stood a moment.
    bool holdFocusOnOpen();
    /// Gives the prompt the focus held back while the page was new.
    void takeHeldFocus();
    /// The prompt and the options button, the page's controls before its table has opened.
    void enableFirstControls(bool enable);

    // Input (game_table_input.cpp).
    void bindZone(ZoneList& zone);
    bool zoneKey(const std::string& zoneId, wxKeyEvent& event);
    void activate(const std::string& actionId);
    void activatePiece(const std::string& zoneId, std::size_t row);
    void showMoves(const std::vector<games::Move>& moves, wxWindow* anchor);
    void showPieceMenu(const std::string& zoneId);
    void showOptions();
    void runOption(const TableMenuEntry& entry, const std::string& gameKey);
    void confirmEnd();
    void confirmLeave();
    void confirmRemovePlayer(const games::Seat& seat);
    const games::Action* lookupAction(const std::string& id) const;
    void announce(const std::string& text);
    /// True, after saying so, while an action or table-wide request is on its way.
    bool refuseWhileBusy();
    /// Sends a move, or says why not while the last one is still on its way.
    void submitMove(nlohmann::json body);
    /// Says why a key on a piece does nothing: the game is over, or it is not the member's turn.
    void explainNoInput();
    void popup(wxWindow* anchor, wxMenu& menu);
    /// Pops the menu up, then runs its choice; nothing runs when the view went meanwhile.
    void runMenu(wxWindow* anchor, wxMenu& menu, MenuPick& pick);
    /// The question's answer; false also when the view went while it was open.
    bool ask(const kit::QuestionOptions& options);
    /// Marks a modal step's end; false when the view went or is to go, so the caller stops.
    bool afterModal(const std::weak_ptr<const bool>& life);
    const games::View& view() const { return session->tableState().view; }

    GameTableView& self;
    /// Dropped first when the view goes: code running after a modal step tests it before
    /// touching anything of the view.
    std::shared_ptr<const bool> life = std::make_shared<const bool>(true);
    int modalDepth = 0;
    bool retireWhenFree = false;
    app::AppContext& app;
    Host host;
    Seams seams;
    std::string tableId;
    wxString title;
    CancelToken token;
    std::unique_ptr<games::TableSession> session;
    std::unique_ptr<GameSounds> sounds;
    games::TableLayout tableLayout;
    games::ZonePlan arrangement;
    wxTextCtrl* promptField = nullptr;
    wxStaticText* noticeText = nullptr;
    wxScrolledWindow* panel = nullptr;
    wxBoxSizer* panelSizer = nullptr;
    wxBoxSizer* tableColumn = nullptr; ///< the table, the member's zones, the bar (made by arrange)
    wxBoxSizer* sideColumn = nullptr;  ///< the side zones, players, table facts and controls
    std::map<std::string, std::unique_ptr<ZoneList>> zoneLists;
    std::vector<std::string> inputZones;
    std::vector<std::string> otherZones;
    std::map<std::string, wxButton*> barButtons;
    std::vector<std::string> barOrder;
    std::map<std::string, wxButton*> controlButtons;
    std::vector<std::string> controlOrder;
    wxButton* optionsButton = nullptr;
    /// The keyboard order arrange set: the order the controls are laid out in, top to bottom.
    std::vector<wxWindow*> tabOrder;
    wxString promptName;         ///< the prompt field's accessible name last applied
    wxWindow* parking = nullptr; ///< hidden holder of the retired controls
    Retired leaving;             ///< retired controls waiting to be destroyed
    int leavingTicks = 0;        ///< ticks since the last ones came
    TablePair players;
    TablePair info;
    wxStaticText* attributionText = nullptr;
    std::map<std::string, std::vector<std::string>> chosen;
    std::string lastPromptKey;
    std::set<std::string> duplicateZonesLogged;
    std::unique_ptr<TableAnnouncements> speech;
    bool started = false;
    bool opened = false;      ///< the table came, or failed to
    bool focusOnOpen = false; ///< the page was asked for the focus before it opened
    int ticksStood = 0;       ///< ticks since the page was built, counted up to the settle
    bool focusHeld = false;   ///< the focus held back at the open, for the settle's end
    std::unique_ptr<ViewTimer> tickTimer;
    Connection updatesConnection;
    Connection refusedConnection;
    Connection openFailedConnection;
};

} // namespace sonvela::ui
