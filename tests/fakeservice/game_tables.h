#pragma once
// What every game table of the local service shares: the table record it keeps (seats, turn,
// sequence number, history, the game's own part under "game"), the checks every move passes,
// the bots that take their turns, and the state and summary the routes send. Each game adds its
// view, layout, sounds, rules and moves through TableGame. Plain JSON, no locks: the routes call
// these under the data store's lock.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace sonvela::fakeservice::tables {

using json = nlohmann::json;

/// Why a move was refused: the HTTP status, code and the sentence for the member.
struct Refusal {
    int status = 409;
    std::string code;
    std::string message;
};

/// The events a change made, or why it was refused.
using Outcome = std::variant<json, Refusal>;

/// One game the local service seats.
class TableGame {
public:
    virtual ~TableGame() = default;
    virtual std::string key() const = 0;
    /// The table's name.
    virtual std::string name() const = 0;
    virtual int minSeats() const = 0;
    virtual int maxSeats() const = 0;
    /// Fills table["game"] for the table's seats; the first seat moves first.
    virtual void deal(json& table) const = 0;
    /// The game's part of the viewer's view: "zones", "actions", "aside", "info", "prompt",
    /// "phase" and "attribution"; `seat` is the viewer's seat, 0 for an onlooker.
    virtual json view(const json& table, int seat) const = 0;
    /// The first event's sentence.
    virtual std::string opening(const json& table) const;
    /// The seat label, as the players list shows it.
    virtual std::string seatLabel(const json& table, int seat) const;
    virtual json layout() const = 0;
    virtual json sounds() const;
    virtual json rules() const = 0;
    /// Whether the action type is one of the game's own (not "table.").
    virtual bool knows(const std::string& type) const = 0;
    /// Applies a move of the seat that has the turn; the events, or why not.
    virtual Outcome move(json& table, int seat, const json& action) const = 0;
    /// The action a bot in the seat sends now.
    virtual json botMove(const json& table, int seat) const = 0;
};

/// The games, by key; null for a game the service does not seat.
const TableGame* gameFor(const std::string& key);

/// One seat of a new table: {"id", "full_name"} of a member, or a bot.
struct SeatFor {
    std::string userId;
    std::string name;
    bool bot = false;
};

/// A new table in the venue at sequence 1, dealt for its seats.
json newTable(const TableGame& game, const std::string& publicId, const json& venue,
              const std::string& creatorId, const std::string& creatorName,
              const std::vector<SeatFor>& seats);
/// The summary the table lists show.
json summaryOf(const json& table);
/// The realtime channel on which `userId` hears the table.
std::string channelFor(const json& table, const std::string& userId);
/// The seat number of the member still playing, or 0.
int seatOf(const json& table, const std::string& userId);
/// The whole view for the viewer.
json viewFor(const json& table, const std::string& userId);
/// The whole state for GET /games/tables/{id}: events after `since` (or the latest few).
json stateFor(const json& table, const std::string& userId, std::optional<std::int64_t> since);

/// The viewer's action after the shared checks (table actions, game over, seat, sequence, turn).
Outcome act(json& table, const std::string& userId, const json& body);
/// Ends the game at a member's request.
Outcome end(json& table, const std::string& userId);
/// Takes the member out of their seat, which ends the game.
Outcome leave(json& table, const std::string& userId);
/// Every bot turn due now, in order; the events they made, else nothing.
std::optional<json> botTurns(json& table);

// Helpers for the games.
bool closed(const json& table);
std::string nameOfSeat(const json& table, int seat);
int seatCount(const json& table);
/// The seat after `seat`, round the table.
int nextSeat(const json& table, int seat);
json event(const std::string& type, const std::string& text, const std::string& cue,
           const std::string& token = "");
/// Ends the game with a result sentence.
void finish(json& table, const std::string& result);
/// The info entry that names whose turn it is, or says the game is over.
json turnInfo(const json& table);
/// The event that the turn has passed to the seat whose turn it now is; it counts the turn. The
/// member whose turn it is hears it from their own prompt ("Your turn. …"), whose key changes with
/// each turn (`turnKey`), so for them it carries no text (`quietFor`); a bot's turn carries none for
/// anyone, since its move follows in the same update.
json turnEvent(json& table);
/// Marks an event that `seat`'s own prompt already tells ("You rolled 4. …"): that viewer gets it
/// without its text.
json quietFor(json event, int seat);
/// The events as the viewer in `seat` (0 for an onlooker) hears them.
json eventsFor(const json& events, int seat);
/// A prompt key that differs from one turn to the next, so the prompt is said at each turn's start.
std::string turnKey(const json& table, const std::string& key);
/// A random source that depends only on the table and its sequence number, so a game replays.
std::mt19937 randomFor(const json& table, std::uint32_t salt = 0);
/// Rules of one section holding one list, as the small games have.
json listRules(const std::string& summary, const std::string& title, const std::vector<std::string>& items);

} // namespace sonvela::fakeservice::tables
