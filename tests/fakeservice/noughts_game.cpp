/*
 * Plays on a board kept in table["game"]["board"] as nine strings in row order, each empty, "X" or
 * "O". deal writes the empty board, and move is the one method that changes it afterwards: it
 * checks the choice, sets the mark, then either finishes the table or hands the turn on, and
 * returns the events. view turns the same board into pieces whose "value" is the cell index, the
 * number move expects as "option". botMove only proposes such an action and changes nothing.
 */
#include "fakeservice/noughts_game.h"

#include <array>

namespace sonvela::fakeservice::noughts {

namespace {

using tables::event;
using json = nlohmann::json;
using tables::nameOfSeat;
using tables::Refusal;

// Indexed by cell number, so the order must match the board's rows: cell 5 is "middle right". view
// uses the names for labels and move for its event text.
constexpr std::array<const char*, 9> kCellNames = {"top left",    "top middle",    "top right",
                                                   "middle left", "centre",        "middle right",
                                                   "bottom left", "bottom middle", "bottom right"};
// The three rows, the three columns, then the two diagonals, as cell numbers.
constexpr int kLines[8][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6},
                              {1, 4, 7}, {2, 5, 8}, {0, 4, 8}, {2, 4, 6}};

const char* markOf(int seat) {
    return seat == 1 ? "X" : "O";
}

// Tests one mark only. move calls it for the mark just placed, since a move can't complete the
// other player's line.
bool won(const json& board, const std::string& mark) {
    for (const auto& line : kLines)
        if (board[line[0]] == mark && board[line[1]] == mark && board[line[2]] == mark)
            return true;
    return false;
}

bool full(const json& board) {
    for (const auto& cell : board)
        if (cell == "")
            return false;
    return true;
}

} // namespace

// Sets the board only; table["turn"] is left as it stands.
void NoughtsGame::deal(json& table) const {
    table["game"] = {{"board", json::array({"", "", "", "", "", "", "", "", ""})}};
}

std::string NoughtsGame::opening(const json&) const {
    return "The game begins. X goes first.";
}

std::string NoughtsGame::seatLabel(const json& table, int seat) const {
    return std::string(markOf(seat)) + ": " + nameOfSeat(table, seat);
}

// `mine` is the viewer's seat, or 0 for someone who only watches and so gets no actions. The table
// is const, and a const json lookup doesn't create missing keys, so deal must have run before.
json NoughtsGame::view(const json& table, int mine) const {
    const int turn = table["turn"];
    const bool over = tables::closed(table);
    const bool myTurn = !over && mine == turn;
    const json& board = table["game"]["board"];

    json pieces = json::array();
    for (int i = 0; i < 9; ++i) {
        const std::string mark = board[i];
        // The cell number gives the position: cell 5 lies at x = 5 % 3 = 2 and y = 5 / 3 = 1. A
        // cell is selectable only while it is empty and the viewer has the turn, the same
        // emptiness rule move enforces.
        pieces.push_back({{"id", "c" + std::to_string(i)},
                          {"kind", "cell"},
                          {"label", std::string(kCellNames[i]) + (mark.empty() ? ", empty" : ", " + mark)},
                          {"face", mark},
                          {"value", i},
                          {"selectable", myTurn && mark.empty()},
                          {"at", {{"x", i % 3}, {"y", i / 3}}}});
    }
    json actions = json::array();
    if (myTurn)
        actions.push_back({{"id", "place"},
                           {"label", "Place your mark"},
                           {"kind", "choose_option"},
                           {"constraints", {{"zone", "board"}, {"min", 1}, {"max", 1}}}});

    std::string prompt = "Watching.";
    if (over)
        prompt = table.value("result", "The game is over.");
    else if (myTurn)
        prompt = std::string("Your turn. You are ") + markOf(mine) + ".";
    else if (mine != 0)
        prompt = "Waiting for " + nameOfSeat(table, turn) + ".";
    return {{"prompt",
             {{"key", myTurn ? tables::turnKey(table, "your_turn") : "wait"},
              {"text", prompt},
              {"focus", myTurn}}},
            {"info", json::array({tables::turnInfo(table)})},
            {"zones", {{{"id", "board"}, {"label", "Board"}, {"layout", "board"}, {"pieces", pieces}}}},
            {"actions", actions}};
}

json NoughtsGame::layout() const {
    return {{"surface", "board"}, {"zones", {{"board", {{"arrange", "tiles"}, {"columns", 3}}}}}};
}

// The keys under "cues" and "tokens" match the cue and token names that move passes to event, such
// as "play", "good" and "win", so rename them together.
json NoughtsGame::sounds() const {
    return {{"cues",
             {{"turn", "chime-turn"}, {"play", "tap-soft"}, {"good", "chime-good"}, {"end", "chime-end"}}},
            {"tokens", {{"win", "fanfare-win"}}},
            {"local", {{"refused", "buzz-refused"}}}};
}

json NoughtsGame::rules() const {
    return {{"summary", "Take turns placing your mark on a three by three board."},
            {"sections",
             json::array(
                 {{{"title", "Winning"},
                   {"body",
                    json::array({{{"kind", "text"},
                                  {"text", "Three of your marks in a row, column or diagonal win."}}})}}})}};
}

tables::Outcome NoughtsGame::move(json& table, int mine, const json& action) const {
    const json option = action.value("option", json());
    // A missing option is null and fails the integer test, as does 4.0. The range is checked on 64
    // bits before narrowing to int, so 4294967296 is refused instead of possibly turning into cell
    // 0.
    if (!option.is_number_integer() || option.get<std::int64_t>() < 0 || option.get<std::int64_t>() > 8)
        return Refusal{422, "ILLEGAL_MOVE", "Choose a square of the board."};
    const int cell = option.get<int>();
    json& board = table["game"]["board"];
    if (board[cell] != "")
        return Refusal{422, "ILLEGAL_MOVE", "That square is taken."};

    const std::string mark = markOf(mine);
    const std::string name = nameOfSeat(table, mine);
    board[cell] = mark;
    json events =
        json::array({event("move", name + " placed " + mark + " in the " + kCellNames[cell] + ".", "play")});
    // The win test has to come before the full-board test: the ninth mark can complete a line, and
    // the other order would call that a draw.
    if (won(board, mark)) {
        tables::finish(table, name + " wins.");
        events.push_back(event("game.won", name + " wins.", "good", "win"));
    } else if (full(board)) {
        tables::finish(table, "A draw.");
        events.push_back(event("game.drawn", "A draw.", "end"));
    } else {
        table["turn"] = tables::nextSeat(table, mine);
        events.push_back(tables::turnEvent(table));
    }
    return events;
}

json NoughtsGame::botMove(const json& table, int) const {
    // A steady bot: the first free square.
    const json& board = table["game"]["board"];
    // Scans from the top left, so the choice depends on the board alone.
    for (int cell = 0; cell < 9; ++cell)
        if (board[cell] == "")
            return {{"type", "place"}, {"option", cell}};
    return {{"type", "place"}, {"option", 0}};
}

} // namespace sonvela::fakeservice::noughts
