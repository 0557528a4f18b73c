/*
 * Tracks the game table at one place and whether it is the member's turn there. Table events and
 * recovery notices only trigger refresh, whose answer in onTables replaces the held table, while
 * turn events set the flag directly. checkTurn settles the flag from the table's own seats, and
 * poll stands in while the connection is down. The callbacks capture a raw `this`, so the
 * destructor cancels the token and drops the connections.
 */
#include "games/venue_table.h"

#include "games/json_access.h"
#include "games/table_records.h"
#include "realtime/live_events.h"
#include "sdk/requests/games_requests.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace sonvela::games {

namespace {

// Any other status, an empty one included, counts as open.
bool isClosed(const std::string& status) {
    return status == "finished" || status == "cancelled";
}

// Two absent tables are the same. Otherwise only id and status count, so a new name alone is
// stored without a signal.
bool sameTable(const std::optional<TableSummary>& a, const std::optional<TableSummary>& b) {
    if (!a || !b)
        return !a && !b;
    return a->publicId == b->publicId && a->status == b->status;
}

} // namespace

VenueTable::VenueTable(api::ApiClient& api, realtime::RealtimeService& realtime, Place place,
                       const platform::Clock& clock)
    : m_ownRequests(requestsOver(api)), m_ownLive(liveOver(realtime)), m_requests(*m_ownRequests),
      m_live(*m_ownLive), m_clock(clock), m_place(std::move(place)) {}

VenueTable::VenueTable(GameRequests& requests, GameLive& live, Place place, const platform::Clock& clock)
    : m_requests(requests), m_live(live), m_clock(clock), m_place(std::move(place)) {}

VenueTable::~VenueTable() {
    // The reply of a request still out must never reach a destroyed venue table.
    m_token.cancel();
    m_recoveryConnection.disconnect();
    m_turnConnection.disconnect();
    m_tableConnection.disconnect();
}

void VenueTable::start() {
    m_tableConnection = realtime::on<realtime::GameTableChangedEvent>(
        m_live.events(), [this](const realtime::GameTableChangedEvent& e) { onTableEvent(e); });
    m_turnConnection = realtime::on<realtime::GameTurnEvent>(
        m_live.events(), [this](const realtime::GameTurnEvent& e) { onTurnEvent(e); });
    m_recoveryConnection = m_live.recovery().connect([this](bool) { refresh(); });
    // Last, so that a change arriving while this first request is out is already heard and leads
    // to a repeat.
    refresh();
}

void VenueTable::refresh() {
    // One request at a time: three calls during a flight become a single repeat, sent once the
    // answer is in.
    if (m_inFlight) {
        m_again = true;
        return;
    }
    m_inFlight = true;
    m_requests.call(sdk::venueTablesRequest(m_place.hangoutId, m_place.conversationId), m_token,
                    [this](Result<nlohmann::json> result) { onTables(std::move(result)); });
}

void VenueTable::poll() {
    if (m_live.state() == realtime::ConnectionState::Connected || m_inFlight)
        return;
    // The time is set by each answer, failed ones too, so the interval runs from the last reply.
    if (m_clock.now() >= m_nextRefresh)
        refresh();
}

void VenueTable::markEnded(const std::string& tableId) {
    // Remembered even when another table is held, because a later list may still show the ended
    // one as open; onTables corrects that.
    m_endedTableId = tableId;
    if (m_table && m_table->publicId == tableId) {
        m_table->status = "finished";
        m_yourTurn = false;
        changed.emit();
    }
}

void VenueTable::onTables(Result<nlohmann::json> result) {
    // Cleared before the repeat below, or refresh would only set m_again once more and send
    // nothing.
    m_inFlight = false;
    m_nextRefresh = m_clock.now() + kPollInterval;
    if (m_again) {
        m_again = false;
        refresh();
    }
    // A failed request keeps the held table and the turn as they are.
    if (!result)
        return;

    const auto& data = payloadData(result.value());
    std::optional<TableSummary> candidate;
    const auto& tables = arrayAt(data, "tables");
    // Only the first table listed counts. An empty list leaves no candidate, which clears the held
    // table.
    if (!tables.empty())
        candidate = readTableSummary(tables.front());
    if (candidate && candidate->publicId == m_endedTableId && !isClosed(candidate->status))
        candidate->status = "finished";

    // Both comparisons need the old table, so they come before the move. sameId also implies a
    // table is held afterwards, which makes it right to read its status when the first test below
    // fails.
    const bool same = sameTable(candidate, m_table);
    const bool sameId = candidate && m_table && candidate->publicId == m_table->publicId;
    m_table = std::move(candidate);
    if (!same) {
        // A turn at a table that only changed its status (a game that just began) may still hold.
        if (!sameId || isClosed(m_table->status))
            m_yourTurn = false;
        report();
        // A turn that came before this venue was watched (a page opened after the other side moved)
        // is only in the table's own state; a table not yet begun has no turns.
        if (m_table && m_table->status == "active")
            checkTurn();
    } else if (m_yourTurn) {
        // Turn events only ever set the flag, so a turn that has passed is noticed by asking the
        // table.
        checkTurn();
    } else if (!m_announced) {
        // An unchanged answer is reported once, so a place with no table from the start still
        // gives its listeners a signal.
        m_announced = true;
        report();
    }
}

void VenueTable::checkTurn() {
    if (!m_table)
        return;
    const std::string id = m_table->publicId;
    // A turn event during the request is newer than the answer: with 3 counted at sending and 4 at
    // the reply, the reply is dropped. So is one for a table since replaced or closed.
    const auto turnsBefore = m_turnEvents;
    m_requests.call(
        sdk::gameTableRequest(id), m_token, [this, id, turnsBefore](Result<nlohmann::json> result) {
            if (!result || !m_table || m_table->publicId != id || m_turnEvents != turnsBefore ||
                isClosed(m_table->status))
                return;
            const auto state = readTableState(payloadData(result.value()));
            const bool mine = std::any_of(state.view.seats.begin(), state.view.seats.end(),
                                          [](const Seat& seat) { return seat.isYou && seat.isTurn; });
            if (mine != m_yourTurn) {
                m_yourTurn = mine;
                changed.emit();
            }
        });
}

void VenueTable::report() {
    spdlog::info("game: table here is {} ({})", m_table ? m_table->publicId : std::string("none"),
                 m_table ? m_table->status : std::string());
    changed.emit();
}

void VenueTable::onTableEvent(const realtime::GameTableChangedEvent& event) {
    // The venue match catches a table not held yet; the id match covers events that name no venue
    // or another one.
    if (event.venue && matchesVenue(*event.venue)) {
        refresh();
    } else if (m_table && event.tableId == m_table->publicId) {
        refresh();
    }
}

void VenueTable::onTurnEvent(const realtime::GameTurnEvent& event) {
    if (m_table && event.tableId == m_table->publicId) {
        m_yourTurn = true;
        // Counted even when the flag was already set, so that an older checkTurn answer cannot
        // clear it.
        ++m_turnEvents;
        changed.emit();
    }
}

bool VenueTable::matchesVenue(const realtime::GameVenue& venue) const {
    // A hangout decides alone; the conversation is compared only for a place without one, and an
    // event lacking it never matches.
    if (!m_place.hangoutId.empty())
        return venue.hangoutId == m_place.hangoutId;
    return venue.conversationId && *venue.conversationId == m_place.conversationId;
}

} // namespace sonvela::games
