#include "fakeservice/noughts_game.h"

#include <array>

namespace sonvela::fakeservice::noughts {

namespace {

using json = nlohmann::json;

constexpr std::array<const char*, 9> kCellNames = {"top left",    "top middle",    "top right",
                                                   "middle left", "centre",        "middle right",
                                                   "bottom left", "bottom middle", "bottom right"};
constexpr int kLines[8][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6},
                              {1, 4, 7}, {2, 5, 8}, {0, 4, 8}, {2, 4, 6}};
constexpr std::size_t kRecentKept = 20;

const char* markOf(int seat) {
    return seat == 1 ? "X" : "O";
}

std::string nameOfSeat(const json& table, int seat) {
    for (const auto& s : table["seats"])
        if (s["seat"] == seat)
            return s["name"];
    return {};
}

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

json event(const std::string& type, const std::string& text, const std::string& cue,
           const std::string& token = "") {
    return {{"type", type}, {"text", text}, {"cue", cue}, {"token", token}};
}

/// Moves the table on by one step carrying the events.
json record(json& table, json events) {
    table["seq"] = table["seq"].get<std::int64_t>() + 1;
    for (auto& e : events) {
        json kept = e;
        kept["seq"] = table["seq"];
        table["history"].push_back(kept);
    }
    return events;
}

bool closed(const json& table) {
    return table["status"] == "finished" || table["status"] == "cancelled";
}

} // namespace

json newTable(const std::string& publicId, const json& venue, const json& first, const json& second) {
    const auto seatFor = [](int seat, const json& member) {
        return json{{"seat", seat}, {"user_id", member["id"]}, {"name", member.value("full_name", "")}};
    };
    return {{"public_id", publicId},
            {"game_key", kGameKey},
            {"name", "Noughts and Crosses"},
            {"status", "active"},
            {"venue", venue},
            {"pace", "live"},
            {"created_by", {{"id", first["id"]}, {"name", first.value("full_name", "")}}},
            {"seats", {seatFor(1, first), seatFor(2, second)}},
            {"board", json::array({"", "", "", "", "", "", "", "", ""})},
            {"turn", 1},
            {"seq", 1},
            {"history", json::array({{{"seq", 1},
                                      {"type", "game.started"},
                                      {"text", "The game begins. X goes first."},
                                      {"cue", "turn"},
                                      {"token", ""}}})}};
}

json summaryOf(const json& table) {
    return {{"public_id", table["public_id"]},  {"game_key", table["game_key"]}, {"name", table["name"]},
            {"status", table["status"]},        {"venue", table["venue"]},       {"pace", table["pace"]},
            {"created_by", table["created_by"]}};
}

std::string channelFor(const json& table, const std::string& userId) {
    return "game:" + table["public_id"].get<std::string>() + ":" + userId;
}

int seatOf(const json& table, const std::string& userId) {
    for (const auto& s : table["seats"])
        if (s["user_id"] == userId && s.value("state", "playing") == "playing")
            return s["seat"];
    return 0;
}

json viewFor(const json& table, const std::string& userId) {
    const int mine = seatOf(table, userId);
    const int turn = table["turn"];
    const bool over = closed(table);
    const bool myTurn = !over && mine == turn;

    json seats = json::array();
    for (const auto& s : table["seats"]) {
        const int n = s["seat"];
        seats.push_back({{"seat", n},
                         {"name", s["name"]},
                         {"user", {{"id", s["user_id"]}}},
                         {"is_turn", !over && n == turn},
                         {"is_you", s["user_id"] == userId},
                         {"is_bot", s.value("is_bot", false)},
                         {"state", s.value("state", "playing")},
                         {"label", std::string(markOf(n)) + ": " + s["name"].get<std::string>()}});
    }
    json pieces = json::array();
    for (int i = 0; i < 9; ++i) {
        const std::string mark = table["board"][i];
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
    if (mine != 0 && !over)
        actions.push_back({{"id", "table.away"}, {"label", "Step away"}, {"kind", "button"}});

    std::string prompt = "Watching.";
    if (over)
        prompt = table.value("result", "The game is over.");
    else if (myTurn)
        prompt = std::string("Your turn. You are ") + markOf(mine) + ".";
    else if (mine != 0)
        prompt = "Waiting for " + nameOfSeat(table, turn) + ".";
    return {{"status", table["status"]},
            {"phase", over ? "over" : "play"},
            {"prompt", {{"key", myTurn ? "your_turn" : "wait"}, {"text", prompt}, {"focus", myTurn}}},
            {"info", {{{"id", "turn"}, {"label", "Turn"}, {"value", over ? "" : nameOfSeat(table, turn)}}}},
            {"seats", seats},
            {"zones", {{{"id", "board"}, {"label", "Board"}, {"layout", "board"}, {"pieces", pieces}}}},
            {"actions", actions},
            {"aside", json::array()},
            {"game_key", kGameKey},
            {"seq", table["seq"]}};
}

json stateFor(const json& table, const std::string& userId, std::optional<std::int64_t> since) {
    json recent = json::array();
    const auto& history = table["history"];
    const std::size_t from = history.size() > kRecentKept ? history.size() - kRecentKept : 0;
    for (std::size_t i = from; i < history.size(); ++i)
        if (!since || history[i]["seq"].get<std::int64_t>() > *since)
            recent.push_back(history[i]);
    const int mine = seatOf(table, userId);
    return {
        {"table", summaryOf(table)},
        {"channel", channelFor(table, userId)},
        {"seq", table["seq"]},
        {"view", viewFor(table, userId)},
        {"recent", recent},
        {"my_seat", mine ? json{{"seat", mine}} : json(nullptr)},
        {"sounds",
         {{"cues",
           {{"turn", "chime-turn"}, {"play", "tap-soft"}, {"good", "chime-good"}, {"end", "chime-end"}}},
          {"tokens", {{"win", "fanfare-win"}}},
          {"local", {{"refused", "buzz-refused"}}}}},
        {"layout", {{"surface", "board"}, {"zones", {{"board", {{"arrange", "tiles"}, {"columns", 3}}}}}}}};
}

std::variant<json, Refusal> act(json& table, const std::string& userId, const json& body) {
    const json action = body.value("action", json());
    const std::string type = action.is_object() ? action.value("type", "") : "";
    if (type == "table.here" || type == "table.away")
        return json::array();
    if (type != "place")
        return Refusal{422, "UNKNOWN_ACTION", "This table doesn't offer that."};
    if (closed(table))
        return Refusal{409, "GAME_OVER", "The game is over."};
    const int mine = seatOf(table, userId);
    if (mine == 0)
        return Refusal{403, "NOT_SEATED", "You don't have a seat at this table."};
    if (!body.contains("based_on_seq") || !body["based_on_seq"].is_number_integer() ||
        body["based_on_seq"].get<std::int64_t>() != table["seq"].get<std::int64_t>())
        return Refusal{409, "STALE", "The table moved on before your move arrived. Try again."};
    if (mine != table["turn"])
        return Refusal{409, "NOT_YOUR_TURN", "It isn't your turn."};
    const json option = action.value("option", json());
    if (!option.is_number_integer() || option.get<std::int64_t>() < 0 || option.get<std::int64_t>() > 8)
        return Refusal{422, "ILLEGAL_MOVE", "Choose a square of the board."};
    const int cell = option.get<int>();
    if (table["board"][cell] != "")
        return Refusal{422, "ILLEGAL_MOVE", "That square is taken."};

    const std::string mark = markOf(mine);
    const std::string name = nameOfSeat(table, mine);
    table["board"][cell] = mark;
    json events =
        json::array({event("move", name + " placed " + mark + " in the " + kCellNames[cell] + ".", "play")});
    if (won(table["board"], mark)) {
        table["status"] = "finished";
        table["result"] = name + " wins.";
        events.push_back(event("game.won", name + " wins.", "good", "win"));
    } else if (full(table["board"])) {
        table["status"] = "finished";
        table["result"] = "A draw.";
        events.push_back(event("game.drawn", "A draw.", "end"));
    } else {
        table["turn"] = mine == 1 ? 2 : 1;
        events.push_back(event("turn", nameOfSeat(table, table["turn"]) + "'s turn.", "turn"));
    }
    return record(table, std::move(events));
}

std::variant<json, Refusal> end(json& table, const std::string& userId) {
    if (seatOf(table, userId) == 0)
        return Refusal{403, "NOT_SEATED", "Only a player can end this game."};
    if (closed(table))
        return Refusal{409, "GAME_OVER", "The game is over."};
    table["status"] = "finished";
    table["result"] = "The game was ended.";
    return record(table, json::array({event("game.ended", "The game was ended.", "end")}));
}

std::variant<json, Refusal> leave(json& table, const std::string& userId) {
    const int mine = seatOf(table, userId);
    if (mine == 0)
        return Refusal{409, "NOT_SEATED", "You don't have a seat at this table."};
    for (auto& s : table["seats"])
        if (s["seat"] == mine)
            s["state"] = "left";
    json events = json::array({event("seat.left", nameOfSeat(table, mine) + " left the table.", "")});
    if (!closed(table)) {
        table["status"] = "finished";
        table["result"] = nameOfSeat(table, mine) + " left the table.";
    }
    return record(table, std::move(events));
}

std::optional<json> botTurn(json& table) {
    if (closed(table))
        return std::nullopt;
    for (const auto& s : table["seats"]) {
        if (s["seat"] != table["turn"] || !s.value("is_bot", false))
            continue;
        // A steady bot: the first free square.
        for (int cell = 0; cell < 9; ++cell)
            if (table["board"][cell] == "") {
                const json body = {{"action", {{"type", "place"}, {"option", cell}}},
                                   {"based_on_seq", table["seq"]}};
                auto outcome = act(table, s["user_id"], body);
                if (auto* events = std::get_if<json>(&outcome))
                    return *events;
                return std::nullopt;
            }
    }
    return std::nullopt;
}

} // namespace sonvela::fakeservice::noughts
