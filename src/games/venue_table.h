#pragma once
// The one game table of a hangout or a conversation, kept in step with the server: asked for
// when the venue's table may have changed, followed through the "game.table" and "game.turn"
// events, read again after a reconnection and polled only while the realtime connection is down.

#include "core/cancel_token.h"
#include "core/result.h"
#include "core/signal.h"
#include "games/table_records.h"
#include "games/table_services.h"
#include "platform/clock.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sonvela::api {
class ApiClient;
}
namespace sonvela::realtime {
class RealtimeService;
struct GameVenue;
} // namespace sonvela::realtime

namespace sonvela::games {

class VenueTable {
public:
    /// Where a venue table lives; a non-empty hangout id makes it a hangout venue.
    struct Place {
        std::string hangoutId;
        std::int64_t conversationId = 0;
    };

    /// How long after a reply the next poll may ask again.
    static constexpr std::chrono::seconds kPollInterval{5};

    VenueTable(api::ApiClient& api, realtime::RealtimeService& realtime, Place place,
               const platform::Clock& clock = platform::systemClock());
    /// Over the seams directly (tests).
    VenueTable(GameRequests& requests, GameLive& live, Place place,
               const platform::Clock& clock = platform::systemClock());
    ~VenueTable();
    VenueTable(const VenueTable&) = delete;
    VenueTable& operator=(const VenueTable&) = delete;

    /// Listens to the realtime events and reconnections, then refreshes.
    void start();
    /// Asks for the venue's tables; while a request is out, queues exactly one follow-up.
    void refresh();
    /// The owner's timer hook: refreshes when the connection is not up and the interval has passed.
    void poll();
    /// The member ended this table: shown as finished from now on.
    void markEnded(const std::string& tableId);

    /// The table here; empty while the venue has none and before the first reply.
    const std::optional<TableSummary>& table() const { return m_table; }
    /// The turn at the table here is the member's: its state said so, or a "game.turn" for it came
    /// after the state was last read.
    bool yourTurn() const { return m_yourTurn; }

    /// Told when the table here or the turn mark changes.
    Signal<> changed;

private:
    void onTables(Result<nlohmann::json> result);
    void onTableEvent(const realtime::GameTableChangedEvent& event);
    void onTurnEvent(const realtime::GameTurnEvent& event);
    bool matchesVenue(const realtime::GameVenue& venue) const;
    void report();
    /// Reads the table's own state to learn whose turn it is: the list of tables says nothing of
    /// turns, so an unchanged table in it is no sign that the turn moved on, and a new one none that
    /// it is not the member's.
    void checkTurn();

    std::unique_ptr<GameRequests> m_ownRequests;
    std::unique_ptr<GameLive> m_ownLive;
    GameRequests& m_requests;
    GameLive& m_live;
    const platform::Clock& m_clock;
    Place m_place;
    CancelToken m_token;
    std::optional<TableSummary> m_table;
    std::string m_endedTableId;
    bool m_yourTurn = false;
    std::uint64_t m_turnEvents = 0; ///< "game.turn" events so far; a state read older than one is stale
    bool m_announced = false;
    bool m_inFlight = false;
    bool m_again = false;
    std::chrono::steady_clock::time_point m_nextRefresh{};
    Connection m_tableConnection;
    Connection m_turnConnection;
    Connection m_recoveryConnection;
};

} // namespace sonvela::games
