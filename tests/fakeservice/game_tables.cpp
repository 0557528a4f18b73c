/*
 * Runs turn-based games on tables that are plain JSON objects, with the rules left to stateless
 * TableGame objects found by key. newTable builds and deals a table; act checks a move, lets the
 * game change the table, and record then raises "seq" and files the events in the history.
 * botTurns plays the bots' seats through that same act, after a person's move or wherever a bot is
 * next. stateFor and viewFor only read, shaping the table for one user. The "seq" number ties it
 * together: a move must name the current one.
 */
#include "fakeservice/game_tables.h"

#include "fakeservice/crazy_eights_game.h"
#include "fakeservice/ladders_game.h"
#include "fakeservice/noughts_game.h"
#include "fakeservice/pig_game.h"

#include <array>

namespace sonvela::fakeservice::tables {

namespace {

// Limits what stateFor sends; the history in the table itself isn't trimmed.
constexpr std::size_t kRecentKept = 20;
/// More bot steps than any game needs between two of the member's turns.
constexpr int kMostBotSteps = 400;

/// Moves the table on by one step carrying the events.
json record(json& table, json events) {
    // One step raises the number once, however many events it carries: at seq 4, two events are
    // both filed under 5. An empty list still moves the table on.
    table["seq"] = table["seq"].get<std::int64_t>() + 1;
    for (auto& e : events) {
        // Only the history's copy gets the number; the events handed back to the caller stay
        // without it.
        json kept = e;
        kept["seq"] = table["seq"];
        table["history"].push_back(kept);
    }
    return events;
}

const TableGame& gameOf(const json& table) {
    // Every table was made by newTable with a known game.
    return *gameFor(table.value("game_key", ""));
}

} // namespace

// Fits newTable, which gives seat 1 the first turn; a game that changes the turn while dealing
// needs its own opening.
std::string TableGame::opening(const json& table) const {
    return "The game begins. " + nameOfSeat(table, 1) + " goes first.";
}

std::string TableGame::seatLabel(const json& table, int seat) const {
    return nameOfSeat(table, seat);
}

// "cues" and "tokens" are keyed by the values events carry in those fields, "events" by the event
// type. "seat.left" is listed by type because leave sends it with an empty cue.
json TableGame::sounds() const {
    return {{"cues",
             {{"turn", "chime-turn"},
              {"play", "tap-soft"},
              {"draw", "swish-soft"},
              {"good", "chime-good"},
              {"bad", "tone-bad"},
              {"end", "chime-end"}}},
            {"tokens", {{"win", "fanfare-win"}}},
            {"events", {{"seat.left", "chair-leave"}}},
            {"local", {{"refused", "buzz-refused"}}}};
}

// Each game is a single const object shared by all tables, so anything that belongs to one match
// must be stored in the table. Returns null for an unknown key.
const TableGame* gameFor(const std::string& key) {
    static const noughts::NoughtsGame noughtsGame;
    static const CrazyEightsGame crazyEights;
    static const PigGame pig;
    static const LaddersGame ladders;
    static const std::array<const TableGame*, 4> all = {&noughtsGame, &crazyEights, &pig, &ladders};
    for (const auto* game : all)
        if (game->key() == key)
            return game;
    return nullptr;
}

json newTable(const TableGame& game, const std::string& publicId, const json& venue,
              const std::string& creatorId, const std::string& creatorName,
              const std::vector<SeatFor>& seats) {
    json seatRecords = json::array();
    // Seats count from 1 in the order given, which leaves 0 free to mean "no seat" in seatOf and
    // its callers.
    int n = 0;
    for (const auto& seat : seats)
        seatRecords.push_back(
            {{"seat", ++n}, {"user_id", seat.userId}, {"name", seat.name}, {"is_bot", seat.bot}});
    json table = {{"public_id", publicId},
                  {"game_key", game.key()},
                  {"name", game.name()},
                  {"status", "active"},
                  {"venue", venue},
                  {"pace", "live"},
                  {"created_by", {{"id", creatorId}, {"name", creatorName}}},
                  {"seats", seatRecords},
                  {"turn", 1},
                  {"seq", 1},
                  {"history", json::array()}};
    // Deals once the seats, turn and seq are in place, and before the opening text, which may then
    // draw on what was dealt.
    game.deal(table);
    // Pushed directly rather than through record, which would raise seq to 2 for the very first
    // event.
    table["history"].push_back({{"seq", 1},
                                {"type", "game.started"},
                                {"text", game.opening(table)},
                                {"cue", "turn"},
                                {"token", ""}});
    return table;
}

// Copies named keys only, so seats, history and whatever a game keeps in the table stay out of the
// summary.
json summaryOf(const json& table) {
    return {{"public_id", table["public_id"]},  {"game_key", table["game_key"]}, {"name", table["name"]},
            {"status", table["status"]},        {"venue", table["venue"]},       {"pace", table["pace"]},
            {"created_by", table["created_by"]}};
}

// Each user has a channel of their own because views and events differ by seat: table "t1" and
// user "u7" give "game:t1:u7".
std::string channelFor(const json& table, const std::string& userId) {
    return "game:" + table["public_id"].get<std::string>() + ":" + userId;
}

// Returns 0 for someone without a seat, and also for a player who has left; a seat without a
// "state" counts as playing.
int seatOf(const json& table, const std::string& userId) {
    for (const auto& s : table["seats"])
        if (s["user_id"] == userId && s.value("state", "playing") == "playing")
            return s["seat"];
    return 0;
}

bool closed(const json& table) {
    return table["status"] == "finished" || table["status"] == "cancelled";
}

json turnInfo(const json& table) {
    const std::string value = closed(table) ? std::string("Game over") : nameOfSeat(table, table["turn"]);
    return {{"id", "turn"}, {"label", "Turn"}, {"value", value}};
}

// Joins the key with the count of turn events so far, so it changes with each new turn: "roll"
// becomes "roll-3" after the third.
std::string turnKey(const json& table, const std::string& key) {
    return key + "-" + std::to_string(table.value("turns", 0));
}

// Set table["turn"] to the new seat before calling, since the text and the quiet seat are read
// from it. Also advances the count that turnKey uses.
json turnEvent(json& table) {
    table["turns"] = table.value("turns", 0) + 1;
    const int turn = table["turn"];
    json e = event("turn", nameOfSeat(table, turn) + "'s turn.", "turn");
    // A bot's turn keeps its cue but loses its text for everyone.
    for (const auto& s : table["seats"])
        if (s["seat"] == turn && s.value("is_bot", false))
            e.erase("text");
    return quietFor(std::move(e), turn);
}

json quietFor(json event, int seat) {
    event["quiet_for"] = seat;
    return event;
}

// Tailors events to one seat: with quiet_for 2, seat 2 gets the event without its text and the
// others get it whole. The marker is removed from every copy. Seat 0, an onlooker, hears
// everything.
json eventsFor(const json& events, int seat) {
    json out = json::array();
    for (const auto& e : events) {
        json heard = e;
        if (heard.contains("quiet_for")) {
            if (seat != 0 && heard["quiet_for"] == seat)
                heard.erase("text");
            heard.erase("quiet_for");
        }
        out.push_back(std::move(heard));
    }
    return out;
}

// Ignores whether the player has left, so leave can still name them after marking the seat. An
// unknown seat gives an empty string.
std::string nameOfSeat(const json& table, int seat) {
    for (const auto& s : table["seats"])
        if (s["seat"] == seat)
            return s["name"];
    return {};
}

int seatCount(const json& table) {
    return static_cast<int>(table["seats"].size());
}

// Wraps around in seats counted from 1: with three seats, 1 goes to 2 and 3 goes to 3 % 3 + 1 = 1.
// Needs at least one seat, and doesn't look for seats that were left, as leaving ends the game.
int nextSeat(const json& table, int seat) {
    return seat % seatCount(table) + 1;
}

json event(const std::string& type, const std::string& text, const std::string& cue,
           const std::string& token) {
    return {{"type", type}, {"text", text}, {"cue", cue}, {"token", token}};
}

// Sets the outcome only; the caller still has to record an event for it.
void finish(json& table, const std::string& result) {
    table["status"] = "finished";
    table["result"] = result;
}

// The seed depends on table id, seq and salt alone, so two calls in the same step with the same
// salt give the same numbers; separate draws in one step need different salts.
std::mt19937 randomFor(const json& table, std::uint32_t salt) {
    // FNV-1a of the table id: the same table replays the same dice and deals everywhere.
    std::uint32_t hash = 2166136261u;
    // Reading bytes as unsigned keeps ids with non-ASCII characters hashing alike where char is
    // signed and where it isn't.
    for (const unsigned char c : table.value("public_id", std::string()))
        hash = (hash ^ c) * 16777619u;
    const auto seq = static_cast<std::uint32_t>(table.value("seq", std::int64_t{0}));
    return std::mt19937(hash ^ (seq * 2654435761u) ^ (salt * 40503u));
}

json listRules(const std::string& summary, const std::string& title, const std::vector<std::string>& items) {
    const json list = {{"kind", "list"}, {"items", items}};
    // The arrays are spelled out because a braced list around a single JSON value can be taken for
    // that value itself, and both "sections" and "body" have to be arrays.
    return {{"summary", summary},
            {"sections", json::array({{{"title", title}, {"body", json::array({list})}}})}};
}

json viewFor(const json& table, const std::string& userId) {
    const auto& game = gameOf(table);
    const int mine = seatOf(table, userId);
    const bool over = closed(table);
    const int turn = table["turn"];

    json seats = json::array();
    for (const auto& s : table["seats"]) {
        const int n = s["seat"];
        // "is_you" compares user ids rather than seats, so a player who left still finds their own
        // row marked although `mine` is 0. No seat has the turn once the table is closed.
        seats.push_back({{"seat", n},
                         {"name", s["name"]},
                         {"user", {{"id", s["user_id"]}}},
                         {"is_turn", !over && n == turn},
                         {"is_you", s["user_id"] == userId},
                         {"is_bot", s.value("is_bot", false)},
                         {"state", s.value("state", "playing")},
                         {"label", game.seatLabel(table, n)}});
    }
    // The game sees the seat number, 0 for an onlooker, and may leave out any part; the defaults
    // below fill the gaps.
    json own = game.view(table, mine);
    json actions = own.value("actions", json::array());
    // Offered to seated players on every turn, not just their own; act accepts it without changing
    // the table.
    if (mine != 0 && !over)
        actions.push_back({{"id", "table.away"}, {"label", "Step away"}, {"kind", "button"}});
    return {{"status", table["status"]},
            {"phase", own.value("phase", over ? "over" : "play")},
            {"prompt", own.value("prompt", json::object())},
            {"info", own.value("info", json::array())},
            {"seats", seats},
            {"zones", own.value("zones", json::array())},
            {"actions", actions},
            {"aside", own.value("aside", json::array())},
            {"attribution", own.value("attribution", "")},
            {"game_key", game.key()},
            {"seq", table["seq"]}};
}

json stateFor(const json& table, const std::string& userId, std::optional<std::int64_t> since) {
    const auto& game = gameOf(table);
    json recent = json::array();
    const auto& history = table["history"];
    // With 27 entries this starts at 7. The size is compared first because the subtraction is
    // unsigned and would wrap around for a short history.
    const std::size_t from = history.size() > kRecentKept ? history.size() - kRecentKept : 0;
    // `since` is the last seq the client has, so only later ones are sent: 12 brings 13 onwards. A
    // client further behind than the kept entries gets just the newest of them.
    for (std::size_t i = from; i < history.size(); ++i)
        if (!since || history[i]["seq"].get<std::int64_t>() > *since)
            recent.push_back(history[i]);
    const int mine = seatOf(table, userId);
    recent = eventsFor(recent, mine);
    return {{"table", summaryOf(table)}, {"channel", channelFor(table, userId)},
            {"seq", table["seq"]},       {"view", viewFor(table, userId)},
            {"recent", recent},          {"my_seat", mine ? json{{"seat", mine}} : json(nullptr)},
            {"sounds", game.sounds()},   {"layout", game.layout()}};
}

// Returns the events of an accepted move or a Refusal. The checks run in a fixed order that
// decides which reason the player hears, and every refusal made here leaves the table untouched.
Outcome act(json& table, const std::string& userId, const json& body) {
    const json action = body.value("action", json());
    const std::string type = action.is_object() ? action.value("type", "") : "";
    // Answered before any check, with an empty list: accepted, but nothing is recorded and seq
    // stays put.
    if (type == "table.here" || type == "table.away")
        return json::array();
    const auto& game = gameOf(table);
    if (!game.knows(type))
        return Refusal{422, "UNKNOWN_ACTION", "This table doesn't offer that."};
    if (closed(table))
        return Refusal{409, "GAME_OVER", "The game is over."};
    const int mine = seatOf(table, userId);
    if (mine == 0)
        return Refusal{403, "NOT_SEATED", "You don't have a seat at this table."};
    // A missing or non-integer number is refused like an old one. Checked ahead of the turn, so a
    // move based on seq 7 when the table is at 8 is told the table moved on, not that it's someone
    // else's turn.
    if (!body.contains("based_on_seq") || !body["based_on_seq"].is_number_integer() ||
        body["based_on_seq"].get<std::int64_t>() != table["seq"].get<std::int64_t>())
        return Refusal{409, "STALE", "The table moved on before your move arrived. Try again."};
    if (mine != table["turn"])
        return Refusal{409, "NOT_YOUR_TURN", "It isn't your turn."};
    auto outcome = game.move(table, mine, action);
    // Recording happens only on success, so after a refusal the seq is unchanged and the player
    // can try again with the same based_on_seq.
    if (auto* events = std::get_if<json>(&outcome))
        return record(table, std::move(*events));
    return outcome;
}

// Any seated player may end the game, whoever's turn it is and without naming a seq.
Outcome end(json& table, const std::string& userId) {
    if (seatOf(table, userId) == 0)
        return Refusal{403, "NOT_SEATED", "Only a player can end this game."};
    if (closed(table))
        return Refusal{409, "GAME_OVER", "The game is over."};
    finish(table, "The game was ended.");
    return record(table, json::array({event("game.ended", "The game was ended.", "end")}));
}

Outcome leave(json& table, const std::string& userId) {
    const int mine = seatOf(table, userId);
    if (mine == 0)
        return Refusal{409, "NOT_SEATED", "You don't have a seat at this table."};
    for (auto& s : table["seats"])
        if (s["seat"] == mine)
            s["state"] = "left";
    json events = json::array({event("seat.left", nameOfSeat(table, mine) + " left the table.", "")});
    // A game already over keeps its first result; the departure is recorded either way.
    if (!closed(table))
        finish(table, nameOfSeat(table, mine) + " left the table.");
    return record(table, std::move(events));
}

// Plays on until a person has the turn, the game closes, a bot's move brings nothing or the step
// limit is reached. The events of all steps come back as one list, or nullopt when there were
// none.
std::optional<json> botTurns(json& table) {
    const auto& game = gameOf(table);
    json events = json::array();
    for (int step = 0; step < kMostBotSteps && !closed(table); ++step) {
        const json* bot = nullptr;
        for (const auto& s : table["seats"])
            if (s["seat"] == table["turn"] && s.value("is_bot", false) &&
                s.value("state", "playing") == "playing")
                bot = &s;
        if (!bot)
            break;
        // Copied out before act, since `bot` points into the table that the move is about to
        // change.
        const int seat = (*bot)["seat"];
        const std::string userId = (*bot)["user_id"];
        // Uses the current seq, read anew at each step because the previous move raised it, so
        // act's check for stale moves passes.
        const json body = {{"action", game.botMove(table, seat)}, {"based_on_seq", table["seq"]}};
        auto outcome = act(table, userId, body);
        auto* made = std::get_if<json>(&outcome);
        // After a refused or empty move the turn wouldn't pass on, and trying again would only use
        // up the remaining steps.
        if (!made || made->empty())
            break;
        for (auto& e : *made)
            events.push_back(std::move(e));
    }
    if (events.empty())
        return std::nullopt;
    return events;
}

} // namespace sonvela::fakeservice::tables
