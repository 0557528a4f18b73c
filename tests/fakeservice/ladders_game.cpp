/*
 * Plays the race on the JSON table alone: the game object keeps no state, and what a turn needs
 * lies in table["game"]. deal() sets that up, and move() takes a turn in two steps, a roll that
 * stores the die and its target cell, then a move that must name this cell. view() offers a seat
 * just the step it owes, and botMove() answers with the same two actions. The links table drives
 * the moves, the labels and the drawing, so a change there reaches all three.
 */
#include "fakeservice/ladders_game.h"

#include <array>

namespace sonvela::fakeservice {

namespace {

using tables::event;
using json = nlohmann::json;
using tables::nameOfSeat;
using tables::Refusal;

// Cells are numbered from 1 to kCells. Position 0 is the start, which lies off the numbered board.
constexpr int kCells = 30;
constexpr int kFold = 6;

enum class Link { ladder, snake, current };

// `token` is the link's name for the client: view() puts it on the cell, and layout() files the
// link's kind and tone under it.
struct LinkAt {
    int from;
    int to;
    Link kind;
    const char* token;
};

// No link ends on a cell where another one starts, nor on cell 30. move() follows a single link,
// so with a chained pair the token would stop on the second link's cell without taking it.
constexpr std::array<LinkAt, 7> kLinks = {{
    {3, 11, Link::ladder, "L1"},
    {8, 16, Link::ladder, "L2"},
    {14, 25, Link::ladder, "L3"},
    {17, 6, Link::snake, "S1"},
    {24, 13, Link::snake, "S2"},
    {28, 19, Link::snake, "S3"},
    {21, 23, Link::current, "W1"},
}};

const LinkAt* linkFrom(int cell) {
    for (const auto& link : kLinks)
        if (link.from == cell)
            return &link;
    return nullptr;
}

std::string cellId(int cell) {
    return "c" + std::to_string(cell);
}

int positionOf(const json& table, int seat) {
    // Needs a seat that deal() gave a position. The table is const here, and reading a missing key
    // of a const json is undefined behaviour, not 0.
    return table["game"]["positions"][std::to_string(seat)];
}

/// "3, ladder up to 11", as a cell's row reads before the tokens on it.
std::string cellText(int cell) {
    std::string text = std::to_string(cell);
    if (const auto* link = linkFrom(cell)) {
        const char* how = link->kind == Link::ladder  ? ", ladder up to "
                          : link->kind == Link::snake ? ", snake down to "
                                                      : ", current on to ";
        text += how + std::to_string(link->to);
    }
    if (cell == kCells)
        text += ", finish";
    return text;
}

std::string faceOf(int cell) {
    if (const auto* link = linkFrom(cell))
        return (link->kind == Link::ladder  ? "Up to "
                : link->kind == Link::snake ? "Down to "
                                            : "On to ") +
               std::to_string(link->to);
    // Empty on a plain cell, for which view() then sends no face.
    return cell == kCells ? "Finish" : "";
}

} // namespace

void LaddersGame::deal(json& table) const {
    json positions = json::object();
    for (int seat = 1; seat <= tables::seatCount(table); ++seat)
        positions[std::to_string(seat)] = 0;
    // `rolled` is 0 while a roll is due and 1 to 6 while a move is owed; `target` has a meaning
    // only in the second case. `rolls` counts through the whole game.
    table["game"] = {{"positions", positions}, {"rolled", 0}, {"target", 0}, {"rolls", 0}};
}

std::string LaddersGame::seatLabel(const json& table, int seat) const {
    const int at = positionOf(table, seat);
    return nameOfSeat(table, seat) + ", " +
           (at == 0 ? std::string("at the start") : "on " + std::to_string(at));
}

json LaddersGame::view(const json& table, int mine) const {
    const auto& game = table["game"];
    const bool over = tables::closed(table);
    const int turn = table["turn"];
    const bool myTurn = !over && mine == turn;
    const int rolled = game["rolled"];
    const int target = game["target"];
    // True just for the seat that has rolled and not yet moved. The selectable cell, the move
    // action and the move prompt hang on it together.
    const bool moving = myTurn && rolled > 0;

    // Tokens may share a cell, so this gathers the seats there and their names as a suffix: cell 3
    // with one token reads "3, ladder up to 11, Ann".
    auto seatsOn = [&](int cell) {
        json seats = json::array();
        std::string names;
        for (int seat = 1; seat <= tables::seatCount(table); ++seat)
            if (positionOf(table, seat) == cell) {
                seats.push_back(seat);
                names += ", " + nameOfSeat(table, seat);
            }
        return std::make_pair(seats, names);
    };

    json cells = json::array();
    for (int cell = 1; cell <= kCells; ++cell) {
        const auto [seats, names] = seatsOn(cell);
        json piece = {{"id", cellId(cell)}, {"kind", "cell"}, {"label", cellText(cell) + names},
                      {"value", cell},      {"seats", seats}, {"selectable", moving && cell == target}};
        if (const auto face = faceOf(cell); !face.empty())
            piece["face"] = face;
        if (const auto* link = linkFrom(cell)) {
            piece["token"] = link->token;
            piece["to"] = cellId(link->to);
        } else if (cell == kCells) {
            piece["token"] = "finish";
        }
        // The body is the action move() expects back, with the same cell id that it compares
        // against the target.
        if (moving && cell == target)
            piece["moves"] = json::array({{{"label", "Move to " + std::to_string(cell)},
                                           {"body", {{"type", "move"}, {"to", cellId(cell)}}}}});
        cells.push_back(std::move(piece));
    }
    // Tokens at position 0 are on none of the cells above, so a piece of its own shows them.
    const auto [starters, starterNames] = seatsOn(0);
    cells.push_back({{"id", "start"},
                     {"kind", "start"},
                     {"label", "Start" + starterNames},
                     {"face", "Start"},
                     {"seats", starters}});

    json actions = json::array();
    if (myTurn && rolled == 0)
        actions.push_back({{"id", "roll"},
                           {"label", "Roll"},
                           {"hint", "Roll the die to move your token"},
                           {"kind", "button"}});
    if (moving)
        actions.push_back({{"id", "move"},
                           {"label", "Move your token"},
                           {"hint", "Choose the cell the die names"},
                           {"kind", "choose_move"},
                           {"constraints", {{"zone", "board"}}}});

    // The order of the cases matters: a closed table comes before any turn still stored in it, and
    // a viewer with seat 0, who matches none of the cases, keeps "Watching."
    std::string prompt = "Watching.";
    std::string key = "watch";
    if (over) {
        prompt = table.value("result", "The game is over.");
        key = "over";
    } else if (moving) {
        prompt = "You rolled " + std::to_string(rolled) + ". Move to " + std::to_string(target) + ".";
        key = "move";
    } else if (myTurn) {
        prompt = "Your turn. Roll the die.";
        key = "roll";
    } else if (mine != 0) {
        prompt = "Waiting for " + nameOfSeat(table, turn) + ".";
        key = "wait";
    }
    // Seat 0 has no entry in the positions, so it must not be looked up.
    const int at = mine ? positionOf(table, mine) : 0;
    return {{"phase", over     ? "over"
                      : moving ? "move"
                               : "roll"},
            {"prompt", {{"key", key}, {"text", prompt}, {"focus", myTurn}}},
            {"info",
             {{{"id", "cell"}, {"label", "Your cell"}, {"value", at == 0 ? "Start" : std::to_string(at)}},
              tables::turnInfo(table)}},
            {"zones", {{{"id", "board"}, {"label", "The river"}, {"layout", "board"}, {"pieces", cells}}}},
            {"actions", actions},
            {"attribution", "Thirty cells on the water; reach the last one to win."}};
}

json LaddersGame::layout() const {
    // Both maps are keyed by the tokens that view() puts on the cells. "finish" is added by hand,
    // as the last cell is no link.
    json links = json::object();
    json tones = {{"finish", "special"}};
    for (const auto& link : kLinks) {
        // The current is a link of its own kind: drawn as an arrow.
        links[link.token] = link.kind == Link::ladder  ? "ladder"
                            : link.kind == Link::snake ? "snake"
                                                       : "current";
        tones[link.token] = link.kind == Link::ladder ? "good" : link.kind == Link::snake ? "bad" : "neutral";
    }
    return {
        {"surface", "water"},
        {"zones",
         {{"board",
           {{"arrange", "board"},
            {"board", {{"fold", kFold}, {"outside", {"start"}}, {"caption", "value"}, {"links", links}}}}}}},
        {"tones", tones}};
}

json LaddersGame::rules() const {
    return tables::listRules("Race your token from the start to cell 30.", "Your turn",
                             {"Roll the die, then move to the cell it names.",
                              "A ladder lifts you, a snake drops you, the current carries you on.",
                              "Reach or pass cell 30 to win."});
}

bool LaddersGame::knows(const std::string& type) const {
    // move() treats whatever is not "roll" as a move, so a new type needs a branch there as well
    // as a name here.
    return type == "roll" || type == "move";
}

tables::Outcome LaddersGame::move(json& table, int seat, const json& action) const {
    auto& game = table["game"];
    const std::string type = action.value("type", "");
    const std::string name = nameOfSeat(table, seat);
    json events = json::array();
    if (type == "roll") {
        if (game["rolled"].get<int>() != 0)
            return Refusal{409, "MOVE_FIRST", "Move your token first."};
        // The count goes up before the draw and is passed to randomFor(), so no two rolls of a
        // game ask it with the same number.
        const int rolls = game["rolls"].get<int>() + 1;
        game["rolls"] = rolls;
        auto random = tables::randomFor(table, static_cast<std::uint32_t>(rolls));
        const int die = std::uniform_int_distribution<int>(1, 6)(random);
        game["rolled"] = die;
        // The last cell need not be hit exactly: from 27 a roll of 5 gives 30, not 32.
        game["target"] = std::min(positionOf(table, seat) + die, kCells);
        // The roller's prompt says it: "You rolled 4. Move to 9."
        events.push_back(
            tables::quietFor(event("roll", name + " rolls " + std::to_string(die) + ".", "play"), seat));
        return events;
    }
    const int target = game["target"];
    // Without this check a target of 0 would make "c0" an acceptable cell.
    if (game["rolled"].get<int>() == 0)
        return Refusal{409, "ROLL_FIRST", "Roll the die first."};
    if (action.value("to", "") != cellId(target))
        return Refusal{422, "ILLEGAL_MOVE", "The die says " + std::to_string(target) + "."};
    int at = target;
    events.push_back(event("token.moved", name + " moves to " + std::to_string(at) + ".", "play"));
    // The first event names the cell the die gave, the second where the link leads: a target of 14
    // reports 14, then 25, and 25 is what gets stored.
    if (const auto* link = linkFrom(at)) {
        at = link->to;
        if (link->kind == Link::ladder)
            events.push_back(
                event("ladder", "A ladder takes " + name + " up to " + std::to_string(at) + ".", "good"));
        else if (link->kind == Link::snake)
            events.push_back(
                event("snake", "A snake takes " + name + " down to " + std::to_string(at) + ".", "bad"));
        else
            events.push_back(event(
                "current", "The current carries " + name + " on to " + std::to_string(at) + ".", "play"));
    }
    game["positions"][std::to_string(seat)] = at;
    // Clearing the roll is what lets the next seat roll; left in place, it would be refused with
    // MOVE_FIRST.
    game["rolled"] = 0;
    game["target"] = 0;
    if (at >= kCells) {
        // finish() comes first because the event quotes table["result"]. The turn is not passed on
        // after a win.
        tables::finish(table, name + " reaches the finish and wins.");
        events.push_back(event("game.won", table["result"], "good", "win"));
        return events;
    }
    table["turn"] = tables::nextSeat(table, seat);
    events.push_back(tables::turnEvent(table));
    return events;
}

json LaddersGame::botMove(const json& table, int) const {
    const auto& game = table["game"];
    // Called once for each step, so a bot's turn takes two calls. The second one names the stored
    // target, the one cell that move() accepts.
    if (game["rolled"].get<int>() == 0)
        return {{"type", "roll"}};
    return {{"type", "move"}, {"to", cellId(game["target"])}};
}

} // namespace sonvela::fakeservice
