// The member's side of the table view: keys and presses on the zone lists, the action buttons,
// the pop-up menus and the questions asked before a table-wide step.

#include "auth/auth_manager.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "ui/games/game_start_dialogs.h"
#include "ui/games/game_table_menus.h"
#include "ui/games/game_table_view_impl.h"
#include "ui/menus/menu_label.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <algorithm>
#include <optional>

namespace sonvela::ui {
namespace {

constexpr const char* kStillSending = "Your last move is still on its way.";

using kit::fromUtf8;

// Finds the piece by the id kept as the row's key, not by position, so a row with an empty key and
// a row past the end both give null. The pointer leads into zone.pieces and lasts only as long as
// that list is unchanged.
const games::Piece* pieceOnRow(const games::Zone& zone, const TableRows& rows, std::size_t row) {
    if (row >= rows.rows.size() || rows.rows[row].key.empty())
        return nullptr;
    for (const auto& piece : zone.pieces)
        if (piece.id == rows.rows[row].key)
            return &piece;
    return nullptr;
}

std::optional<games::GridStep> gridStepOf(int keyCode) {
    switch (keyCode) {
    case WXK_LEFT:
        return games::GridStep::left;
    case WXK_RIGHT:
        return games::GridStep::right;
    case WXK_UP:
        return games::GridStep::up;
    case WXK_DOWN:
        return games::GridStep::down;
    default:
        return std::nullopt;
    }
}

bool holds(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// The handlers keep a copy of the zone id and look the zone up again when they fire, since a
// captured reference could outlive the list it was bound to.
void GameTableView::Impl::bindZone(ZoneList& zone) {
    const std::string id = zone.zoneId;
    zone.pair.list->onActivate = [this, id](std::size_t row) { activatePiece(id, row); };
    zone.pair.list->onContextMenu = [this, id](std::optional<std::size_t>) { showPieceMenu(id); };
    zone.pair.list->onKey = [this, id](wxKeyEvent& event) { return zoneKey(id, event); };
    // A press on the canvas first moves the list's selection and the focus. showPieceMenu reads
    // its piece from that selection, so without this step the menu could belong to another piece.
    // False means the zone is gone.
    auto press = [this, id](std::size_t row) {
        const auto found = zoneLists.find(id);
        if (found == zoneLists.end())
            return false;
        auto& pair = found->second->pair;
        pair.list->select(row);
        pair.list->focus();
        pair.canvas->setCurrent(row, true);
        return true;
    };
    zone.pair.canvas->onActivate = [this, id, press](std::size_t row) {
        if (press(row))
            activatePiece(id, row);
    };
    zone.pair.canvas->onMenu = [this, id, press](std::size_t row) {
        if (press(row))
            showPieceMenu(id);
    };
}

// True reports the key as handled, false as not handled. Keys with a modifier, an unknown zone and
// a list without a selection all give false.
bool GameTableView::Impl::zoneKey(const std::string& zoneId, wxKeyEvent& event) {
    const auto found = zoneLists.find(zoneId);
    if (found == zoneLists.end() || event.GetModifiers() != wxMOD_NONE)
        return false;
    auto& pair = found->second->pair;
    const auto selected = pair.list->selection();
    if (!selected)
        return false;
    std::size_t row = *selected;
    // A zone drawn in rows and columns is walked as drawn; one drawn as a single row or column
    // steps as the list it is.
    const std::size_t columns = pair.canvas->tileColumns();
    // Twelve pieces in 4 columns are stepped as a grid. Four pieces in 4 columns form one row, and
    // a single column fails columns > 1, so both go on to the switch below.
    if (const auto step = gridStepOf(event.GetKeyCode());
        step && columns > 1 && pair.rows.count() > columns) {
        row = games::stepOnGrid(pair.rows.count(), columns, row, *step);
        pair.list->select(row);
        pair.canvas->setCurrent(row, true);
        return true;
    }
    switch (event.GetKeyCode()) {
    case WXK_SPACE:
        activatePiece(zoneId, row);
        return true;
    case WXK_LEFT:
        // At either end the key still counts as handled, though nothing moves.
        if (row == 0)
            return true;
        --row;
        break;
    case WXK_RIGHT:
        if (row + 1 >= pair.rows.count())
            return true;
        ++row;
        break;
    // Up and Down outside a grid end here too and are reported as not handled.
    default:
        return false;
    }
    pair.list->select(row);
    pair.canvas->setCurrent(row, true);
    return true;
}

// Searches the actions before the ones aside, so on a shared id the former wins. The result points
// into the current view and must not be kept across a menu or a new state.
const games::Action* GameTableView::Impl::lookupAction(const std::string& id) const {
    for (const auto* list : {&view().actions, &view().aside})
        for (const auto& action : *list)
            if (action.id == id)
                return &action;
    return nullptr;
}

// Takes an id rather than an action because menu entries run later, when the view may offer other
// actions; an id it no longer offers does nothing.
void GameTableView::Impl::activate(const std::string& actionId) {
    const games::Action* action = lookupAction(actionId);
    if (!action)
        return;
    if (refuseWhileBusy())
        return;
    if (action->kind == "select_pieces") {
        auto& list = chosen[action->constraints.zone];
        const auto size = static_cast<std::int32_t>(std::min<std::size_t>(list.size(), INT32_MAX));
        // A wrong number of chosen pieces sends nothing and keeps the choice, so the member can
        // correct it after the hint.
        if (!action->accepts(size)) {
            announce(games::choiceHint(*action, list.size()));
            return;
        }
        // list refers into chosen, so the body has to be built before the choice is cleared.
        auto body = games::piecesBody(*action, list);
        list.clear();
        submitMove(std::move(body));
        return;
    }
    // With no moves the action itself is sent, with one that move goes out at once, and with
    // several a menu asks. The menu opens at the action's button in the bar or among the controls,
    // or at the view when it has neither.
    if (action->moves.empty()) {
        submitMove(games::actionBody(*action));
    } else if (action->moves.size() == 1) {
        submitMove(action->moves.front().body);
    } else {
        wxWindow* anchor = &self;
        if (const auto bar = barButtons.find(actionId); bar != barButtons.end())
            anchor = bar->second;
        else if (const auto control = controlButtons.find(actionId); control != controlButtons.end())
            anchor = control->second;
        // The moves are copied because the menu runs an event loop, during which the view they
        // came from may change.
        showMoves(std::vector<games::Move>(action->moves), anchor);
    }
}

// The checks go from zone to piece: a row without a piece is ignored, a zone that takes no input
// gets an explanation, and a piece that can't be chosen says so. After that the zone's mode
// decides between sending a move and only marking the piece.
void GameTableView::Impl::activatePiece(const std::string& zoneId, std::size_t row) {
    const games::Zone* zone = lookupZone(zoneId);
    const auto found = zoneLists.find(zoneId);
    if (!zone || found == zoneLists.end())
        return;
    const games::Piece* piece = pieceOnRow(*zone, found->second->pair.rows, row);
    if (!piece)
        return;
    const auto input = games::pieceActions(view());
    const auto entry = input.find(zoneId);
    if (entry == input.end()) {
        explainNoInput();
        return;
    }
    if (!piece->selectable) {
        announce("Unavailable");
        return;
    }
    switch (entry->second.mode) {
    case games::ZoneInput::Mode::ChooseMove:
        if (piece->moves.size() == 1)
            submitMove(piece->moves.front().body);
        else if (piece->moves.size() > 1)
            showMoves(std::vector<games::Move>(piece->moves), found->second->pair.list->window());
        break;
    case games::ZoneInput::Mode::ChooseOption:
        // The zone's first action is the one that receives the piece as its option.
        if (!entry->second.actions.empty())
            submitMove(games::optionBody(*entry->second.actions.front(), *piece));
        break;
    case games::ZoneInput::Mode::SelectPieces: {
        const std::string id = piece->id;
        auto& ids = chosen[zoneId];
        // Only the local choice changes; nothing is sent until an action that takes these pieces
        // is activated. The spoken word is read back from the list after the toggle, so it tells
        // the real outcome.
        ids = games::toggleChosen(ids, id);
        const bool isChosen = holds(ids, id);
        fillZone(*found->second, *zone, &entry->second);
        announce(isChosen ? "Chosen" : "Not chosen");
        break;
    }
    }
}

void GameTableView::Impl::showMoves(const std::vector<games::Move>& moves, wxWindow* anchor) {
    wxMenu menu;
    MenuPick pick;
    // Ampersands in a label are doubled so that the menu shows them instead of taking them for
    // mnemonics. Each item holds its own copy of the body, and submitMove checks for a busy
    // session again when it is picked.
    for (const auto& move : moves)
        kit::appendMenuItem(menu, fromUtf8(ampersandsDoubled(move.label)),
                            pick.item([this, body = move.body] { submitMove(body); }));
    runMenu(anchor, menu, pick);
}

void GameTableView::Impl::showPieceMenu(const std::string& zoneId) {
    const games::Zone* zone = lookupZone(zoneId);
    const auto found = zoneLists.find(zoneId);
    if (!zone || found == zoneLists.end())
        return;
    const auto input = games::pieceActions(view());
    const auto entry = input.find(zoneId);
    if (entry == input.end())
        return;
    auto& pair = found->second->pair;
    const auto row = pair.list->selection();
    const games::Piece* piece = row ? pieceOnRow(*zone, pair.rows, *row) : nullptr;

    wxMenu menu;
    MenuPick pick;
    const auto mode = entry->second.mode;
    if (piece && piece->selectable) {
        // A piece was found, so row holds a value here.
        auto choose = [this, zoneId, at = *row] { activatePiece(zoneId, at); };
        switch (mode) {
        case games::ZoneInput::Mode::ChooseOption:
            kit::appendMenuItem(menu, "&Choose\tEnter", pick.item(choose));
            break;
        case games::ZoneInput::Mode::SelectPieces:
            kit::appendMenuItem(menu,
                                holds(chosen[zoneId], piece->id) ? "Un&choose\tSpace" : "&Choose\tSpace",
                                pick.item(choose));
            break;
        case games::ZoneInput::Mode::ChooseMove:
            for (const auto& move : piece->moves)
                kit::appendMenuItem(menu, fromUtf8(ampersandsDoubled(move.label)),
                                    pick.item([this, body = move.body] { submitMove(body); }));
            break;
        }
    }
    // These actions work on the whole choice, so they are listed even when no piece is selected.
    // Each item keeps the id only, which activate looks up afresh.
    if (mode == games::ZoneInput::Mode::SelectPieces) {
        if (menu.GetMenuItemCount() > 0)
            menu.AppendSeparator();
        for (const auto* action : entry->second.actions)
            kit::appendMenuItem(menu, fromUtf8(ampersandsDoubled(action->label)),
                                pick.item([this, id = action->id] { activate(id); }));
    }
    if (menu.GetMenuItemCount() == 0) {
        announce("Unavailable");
        return;
    }
    runMenu(pair.list->window(), menu, pick);
}

namespace {

/// Fills a wxMenu from the entries; every item is bound on the menu that holds it and only notes
/// its entry in the pick.
void fillMenu(wxMenu& menu, const std::vector<TableMenuEntry>& entries,
              const std::function<std::function<void()>(const TableMenuEntry&)>& run) {
    // run is called for the Check and Item entries while the menu is being built; the function it
    // returns is what a click calls.
    for (const auto& entry : entries) {
        switch (entry.kind) {
        case TableMenuEntry::Kind::Separator:
            menu.AppendSeparator();
            break;
        case TableMenuEntry::Kind::Check: {
            auto* item = menu.AppendCheckItem(wxID_ANY, fromUtf8(entry.label));
            item->Check(entry.checked);
            menu.Bind(
                wxEVT_MENU, [note = run(entry)](wxCommandEvent&) { note(); }, item->GetId());
            break;
        }
        case TableMenuEntry::Kind::Submenu: {
            // AppendSubMenu hands sub to the parent menu, which deletes it, hence the plain new.
            auto* sub = new wxMenu;
            fillMenu(*sub, entry.children, run);
            menu.AppendSubMenu(sub, fromUtf8(entry.label));
            break;
        }
        case TableMenuEntry::Kind::Item:
            kit::appendMenuItem(menu, fromUtf8(entry.label), run(entry));
            break;
        }
    }
}

} // namespace

void GameTableView::Impl::showOptions() {
    const auto& state = session->tableState();
    TableOptionsState options;
    options.gameKey = state.table.gameKey.empty() ? state.view.gameKey : state.table.gameKey;
    options.soundsOn = gameSoundsEnabled();
    options.volume = gameSoundVolume();
    options.view = &state.view;
    options.over = session->isOver();
    options.venueType = state.table.venueType;
    options.tableStatus = state.table.status;
    options.creatorId = state.table.creatorId;
    options.userId = app.auth ? app.auth->userId() : std::string();
    options.hostMayModerate = host.mayModerate && host.mayModerate();
    const std::string gameKey = options.gameKey;

    wxMenu menu;
    MenuPick pick;
    // The entries are a temporary that is gone before the menu opens, so each item copies its
    // entry. pick is captured by reference only for the calls made inside fillMenu.
    fillMenu(menu, tableOptionsMenu(options), [this, gameKey, &pick](const TableMenuEntry& entry) {
        return pick.item([this, gameKey, entry] { runOption(entry, gameKey); });
    });
    runMenu(optionsButton, menu, pick);
}

void GameTableView::Impl::runOption(const TableMenuEntry& entry, const std::string& gameKey) {
    switch (entry.command) {
    case TableCommand::None:
        break;
    case TableCommand::HowToPlay:
        showGameRules(&self, app, gameKey, token);
        break;
    case TableCommand::ToggleSounds:
        setGameSoundsEnabled(!gameSoundsEnabled());
        // Reads the setting again instead of assuming the flip, so the words match what is in
        // force.
        announce(gameSoundsEnabled() ? "Game sounds on." : "Game sounds off.");
        break;
    case TableCommand::SetVolume:
        // The level is a percentage: 50 is stored as 0.5. Storing comes first, so the sound that
        // follows can serve as a sample of the new volume.
        setGameSoundVolume(static_cast<float>(entry.level) / 100.0f);
        sounds->play({"tap-soft"});
        break;
    case TableCommand::StepAway:
        submitMove(nlohmann::json{{"type", "table.away"}});
        break;
    case TableCommand::LeaveSeat:
        // This step does not go through submitMove, so it has to make the busy check itself.
        if (!refuseWhileBusy())
            session->leaveSeat();
        break;
    case TableCommand::LeaveGame:
        confirmLeave();
        break;
    case TableCommand::RemoveSeat:
        if (entry.seat)
            confirmRemovePlayer(*entry.seat);
        break;
    case TableCommand::EndTable:
        confirmEnd();
        break;
    }
}

void GameTableView::Impl::confirmEnd() {
    kit::QuestionOptions question;
    question.title = fromUtf8("End this " + session->tableState().table.name + " table?");
    question.message = "The game ends for everyone at the table.";
    question.okLabel = "End table";
    question.cancelLabel = "Keep playing";
    question.warning = true;
    // The order matters: ask also returns false when the view is gone, and then refuseWhileBusy
    // must not run. The busy check follows the answer because a move may have started while the
    // question was open.
    if (!ask(question) || refuseWhileBusy())
        return;
    // The session goes with the view and drops its answers then, so this never outlives it.
    session->end([this] {
        if (host.onEnded)
            host.onEnded(tableId);
    });
}

void GameTableView::Impl::confirmLeave() {
    kit::QuestionOptions question;
    question.title = "Leave this game?";
    question.message = session->tableState().table.venueType == "solo" ? "Leaving ends this game."
                                                                       : "A bot finishes your seat for you.";
    question.okLabel = "Leave";
    question.cancelLabel = "Stay";
    if (ask(question) && !refuseWhileBusy())
        session->leaveSeat();
}

void GameTableView::Impl::confirmRemovePlayer(const games::Seat& seat) {
    // In the lobby the removal goes out without a question.
    if (view().status != "lobby") {
        kit::QuestionOptions question;
        question.title = fromUtf8("Remove " + seat.name + "?");
        question.message = "A bot takes their seat for the rest of the game.";
        question.okLabel = "Remove";
        question.cancelLabel = "Cancel";
        if (!ask(question))
            return;
    }
    // A seat without a user sends user_id as an explicit null rather than leaving it out.
    submitMove(
        nlohmann::json{{"type", "table.remove_seat"},
                       {"seat", seat.seat},
                       {"user_id", seat.userId ? nlohmann::json(*seat.userId) : nlohmann::json(nullptr)}});
}

void GameTableView::Impl::popup(wxWindow* anchor, wxMenu& menu) {
    if (seams.popup)
        seams.popup(anchor, menu);
    else if (dynamic_cast<wxAnyButton*>(anchor))
        kit::popupBelow(*anchor, menu);
    else
        anchor->PopupMenu(&menu); // a list places it at its row itself
}

// A menu or a question runs a nested event loop, in which the view may be deleted (its hangout's
// table cancelled or replaced): nothing of the view is touched after one until `life` says it
// is still there.
bool GameTableView::Impl::afterModal(const std::weak_ptr<const bool>& alive) {
    // Once the view is gone modalDepth is gone with it, so this test comes before any member is
    // read.
    if (alive.expired())
        return false;
    // With two nested loops and retireWhenFree set, the inner one brings the depth from 2 to 1 and
    // just returns false; the outer one reaches 0 and goes on to schedule the deletion.
    if (--modalDepth > 0 || !retireWhenFree)
        return !retireWhenFree;
    wxWeakRef<GameTableView> view(&self);
    // Deletion waits for the event loop because methods of the view are still on the stack. The
    // weak reference covers a view that is deleted before the call comes.
    wxTheApp->CallAfter([view] {
        if (view)
            view->Destroy();
    });
    return false;
}

void GameTableView::Impl::runMenu(wxWindow* anchor, wxMenu& menu, MenuPick& pick) {
    // Taken before the loop starts, since life itself can't be read afterwards if the view is
    // gone.
    const std::weak_ptr<const bool> alive = life;
    ++modalDepth;
    popup(anchor, menu);
    if (!afterModal(alive))
        return;
    // The picked step runs only now, with the menu closed and the view known to be there, so it
    // may open a menu or question of its own.
    if (pick.run)
        pick.run();
}

bool GameTableView::Impl::ask(const kit::QuestionOptions& options) {
    const std::weak_ptr<const bool> alive = life;
    ++modalDepth;
    const bool yes = seams.ask ? seams.ask(&self, options) : kit::askYesNo(&self, options);
    // afterModal stands first because it must count the depth down on a No as well; with yes in
    // front it would be skipped.
    return afterModal(alive) && yes;
}

bool GameTableView::Impl::refuseWhileBusy() {
    if (!session->isBusy())
        return false;
    announce(kStillSending);
    return true;
}

// A body that comes while another is under way is dropped, not queued; the member hears the notice
// instead.
void GameTableView::Impl::submitMove(nlohmann::json body) {
    if (!refuseWhileBusy())
        session->submit(std::move(body));
}

void GameTableView::Impl::explainNoInput() {
    const auto& v = view();
    if (session->isOver()) {
        announce("The game is over.");
        return;
    }
    // A seat can be marked as yours and yet be left or removed, so its state is checked as well.
    const bool seated = std::any_of(v.seats.begin(), v.seats.end(), [](const games::Seat& seat) {
        return seat.isYou && seat.state != "left" && seat.state != "removed";
    });
    // Nothing is said when the member is seated and the table does offer a move, since "It isn't
    // your turn." would then be untrue.
    if (!seated)
        announce("You're watching this table.");
    else if (!games::offersMove(v))
        announce("It isn't your turn.");
}

} // namespace sonvela::ui
