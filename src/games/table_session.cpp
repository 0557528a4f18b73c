/*
 * Keeps one table's state in step by sequence number. An open replaces the whole state, channel
 * publications and presence answers go through apply, and the answers to timed reads and catch-ups
 * go through adopt. Open retries, polling and presence are driven by tick, so they stand still
 * unless the owner keeps calling it. The callbacks capture a raw `this`, which is why the requests
 * share one token that the destructor cancels.
 */
#include "games/table_session.h"

#include "games/json_access.h"
#include "games/move_input.h"
#include "sdk/requests/games_requests.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace sonvela::games {

namespace {

using json = nlohmann::json;

constexpr std::size_t kMissedLimit = 6;

// Null, {} and [] count as empty; adopt uses this to tell whether a reply brought sounds or a
// layout at all.
bool isEmptyDocument(const json& value) {
    return value.is_null() || ((value.is_object() || value.is_array()) && value.empty());
}

} // namespace

// With 10 held, 9 and 10 are stale, 11 is next and 12 is a gap.
int seqStep(std::int64_t current, std::int64_t incoming) {
    if (incoming <= current)
        return kSeqStale;
    // incoming > current here, so current + 1 cannot overflow.
    return incoming == current + 1 ? kSeqNext : kSeqGap;
}

std::vector<std::string> catchUpNotices(const std::vector<std::string>& texts) {
    if (texts.size() <= kMissedLimit)
        return texts;
    // At least 7 here, so n - 2 cannot wrap. Eight texts give "You missed 8 announcements", then
    // the seventh and eighth, which the count includes.
    const auto n = texts.size();
    return {"You missed " + std::to_string(n) + " announcements. The table is up to date.", texts[n - 2],
            texts[n - 1]};
}

// The references bind to what the owned pointers hold, so the pointers must stay declared before
// them in the class: members are initialised in declaration order.
TableSession::TableSession(api::ApiClient& api, realtime::RealtimeService& realtime, std::string tableId,
                           const platform::Clock& clock)
    : m_ownRequests(requestsOver(api)), m_ownLive(liveOver(realtime)), m_requests(*m_ownRequests),
      m_live(*m_ownLive), m_clock(clock), m_tableId(std::move(tableId)) {}

// The owned pointers stay null here, and the caller must keep both interfaces alive longer than
// the session.
TableSession::TableSession(GameRequests& requests, GameLive& live, std::string tableId,
                           const platform::Clock& clock)
    : m_requests(requests), m_live(live), m_clock(clock), m_tableId(std::move(tableId)) {}

TableSession::~TableSession() {
    m_token.cancel();
}

// apply renews the view but not the table summary, so after a publication only the view's status
// may tell the end; a cancelled table shows in the summary.
bool TableSession::isOver() const {
    return m_state.view.status == "finished" || m_state.table.status == "finished" ||
           m_state.table.status == "cancelled";
}

void TableSession::start(std::chrono::nanoseconds patience) {
    // Set before the request goes out, because onOpened measures a 404 against it. Zero patience
    // therefore means a single try.
    m_openDeadline = now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(patience);
    open();
}

void TableSession::refresh() {
    if (m_opened)
        read();
    else if (!m_opening && !m_openRetryAt)
        open();
}

void TableSession::open() {
    m_opening = true;
    m_requests.call(sdk::gameTableRequest(m_tableId), m_token,
                    [this](Result<json> result) { onOpened(std::move(result)); });
}

void TableSession::onOpened(Result<json> result) {
    m_opening = false;
    if (!result) {
        const Error& error = result.error();
        // Only the time of the retry is noted; tick sends it. With 5 s of patience and quick
        // answers the asks go out at about 0, 2, 4 and 6 s, and the 404 at 6 s is the one
        // reported.
        if (error.status == 404 && now() < m_openDeadline) {
            spdlog::info("game: table {} not open to us yet, asking again", m_tableId);
            m_openRetryAt = now() + kOpenRetryDelay;
            return;
        }
        spdlog::info("game: table {} didn't open ({} {})", m_tableId, error.status, error.code);
        openFailed.emit(error.message);
        return;
    }
    m_state = readTableState(payloadData(result.value()));
    m_opened = true;
    m_lastUpdate = now();
    m_nextReadAt = now() + kReadPeriod;
    spdlog::info("game: table {} ({}) at {}, {}", m_tableId, m_state.table.gameKey, m_state.seq,
                 m_state.channel ? "live" : "read every 3 s");
    subscribe();
    // No texts or events: what happened before the open is part of the new state and is not
    // announced.
    updated.emit(Update{true, {}, {}});
}

void TableSession::subscribe() {
    const std::string wanted = m_state.channel.value_or(std::string());
    // An unchanged channel keeps its subscription, which lets adopt call this after each newer
    // state.
    if (wanted == m_channel)
        return;
    // Name and flags are settled before subscribing, so nothing of the old channel carries over.
    // Without a channel the live flag stays false and tick goes on polling.
    m_channel = wanted;
    m_subscription.reset();
    m_liveFlag = false;
    m_caughtUp = false;
    if (wanted.empty())
        return;
    realtime::RealtimeService::ChannelListener listener;
    listener.publication = [this](const json& data) { onChannelEvent(data); };
    listener.subscribed = [this](bool subscribed) { onChannelState(subscribed); };
    m_subscription = m_live.subscribeChannel(wanted, std::move(listener));
}

void TableSession::onChannelState(bool subscribed) {
    // A caught-up channel kept the state current until this moment, so freshness is measured from
    // here and not from the last publication.
    if (m_liveFlag && m_caughtUp)
        m_lastUpdate = now();
    // A read sent before this change can no longer mark the channel as caught up.
    ++m_liveGeneration;
    m_liveFlag = subscribed;
    m_caughtUp = false;
    if (subscribed)
        m_nextReadAt = now();
}

void TableSession::onChannelEvent(const json& data) {
    if (stringAt(data, "type") != "game.view" || stringAt(data, "table_id") != m_tableId)
        return;
    apply(readUpdate(data));
}

// Once the channel is live and one read has caught it up, publications replace the polling. Until
// then a shown table is read every period.
void TableSession::tick(bool shown, bool watched) {
    m_shown = shown;
    if (m_openRetryAt && now() >= *m_openRetryAt) {
        m_openRetryAt.reset();
        open();
    }
    if (!m_opened || isOver())
        return;
    if (shown && !(m_liveFlag && m_caughtUp) && !m_reading && now() >= m_nextReadAt)
        read();

    const auto& seats = m_state.view.seats;
    const bool seated = std::any_of(seats.begin(), seats.end(), [](const Seat& seat) { return seat.isYou; });
    // A seated member counts as present only in the active window, an onlooker whenever the table
    // is on screen.
    const bool present = seated ? watched : shown;
    if (!present || m_busy)
        return;
    if (!m_lastPresenceAt || now() - *m_lastPresenceAt >= kPresencePeriod) {
        // Noted at sending, so a failed presence waits a full period too. A busy tick returns
        // earlier and leaves it due.
        m_lastPresenceAt = now();
        sendPresence();
    }
}

void TableSession::sendPresence() {
    m_requests.call(sdk::gameActionRequest(m_tableId, actionRequestBody(json{{"type", "table.here"}})),
                    m_token, [this](Result<json> result) {
                        if (result)
                            apply(readUpdate(payloadData(result.value())));
                    });
}

void TableSession::read() {
    if (m_reading || !m_opened)
        return;
    m_reading = true;
    // The note keeps the facts as they were at sending, since publications may change the state
    // before the answer comes.
    ReadNote note;
    note.since = m_state.seq;
    note.live = m_liveFlag;
    note.generation = m_liveGeneration;
    // Sounds are only handed on for a short absence: an update 5 s ago still gives events, one 10
    // s ago gives texts alone.
    const TimePoint reference = m_liveFlag && m_caughtUp ? now() : m_lastUpdate;
    note.withEvents = m_shown && now() - reference <= kFreshness;
    note.wasMyTurn = isMyTurn(m_state.view);
    m_requests.call(sdk::gameTableRequest(m_tableId, note.since), m_token,
                    [this, note](Result<json> result) { onRead(std::move(result), note); });
}

void TableSession::onRead(Result<json> result, ReadNote note) {
    m_reading = false;
    // Counted from the answer, failed or not, so a slow server never has two reads out at once.
    m_nextReadAt = now() + kReadPeriod;
    if (!result) {
        spdlog::debug("game: read of {} failed ({} {})", m_tableId, result.error().status,
                      result.error().code);
        return;
    }
    TableState read = readTableState(payloadData(result.value()));
    // Only a read sent while subscribed, with no channel change since, proves that nothing fell
    // between the state and the publications.
    if (note.live && m_liveFlag && note.generation == m_liveGeneration)
        m_caughtUp = true;
    m_lastUpdate = now();
    if (m_state.seq >= read.seq)
        return;

    std::vector<std::string> texts;
    std::vector<EventLine> events;
    for (const auto& entry : read.recent) {
        // Compared with the sequence held now, not the one at sending: sent at 10, with 11 applied
        // meanwhile and an answer at 12, only 12 is told.
        if (entry.seq <= m_state.seq || entry.seq > read.seq)
            continue;
        if (entry.line.text)
            texts.push_back(*entry.line.text);
        if (note.withEvents)
            events.push_back(entry.line);
    }
    texts = catchUpNotices(texts);
    adopt(std::move(read));
    // A polled table may get its turn without an event saying so, so the cue is made here from the
    // two views.
    if (note.withEvents && !note.wasMyTurn && isMyTurn(m_state.view))
        events.push_back(EventLine{"turn.started", std::nullopt, "turn", ""});
    spdlog::debug("game: read {} from {} to {}", m_tableId, note.since, m_state.seq);
    updated.emit(Update{false, std::move(texts), std::move(events)});
}

void TableSession::apply(const ViewUpdate& update) {
    const int step = seqStep(m_state.seq, update.seq);
    if (step == kSeqStale)
        return;
    // Kept for the catch-up, as the next lines overwrite it. With 10 held and 13 arriving, 13 is
    // shown at once and 11 and 12 are fetched afterwards.
    const std::int64_t previous = m_state.seq;
    m_state.view = update.view;
    m_state.seq = update.seq;
    m_lastUpdate = now();
    Update out;
    for (const auto& line : update.events)
        if (line.text)
            out.texts.push_back(*line.text);
    if (m_shown)
        out.events = update.events;
    updated.emit(out);
    if (step == kSeqGap)
        catchUp(previous, update.seq);
}

void TableSession::catchUp(std::int64_t from, std::int64_t to) {
    m_requests.call(sdk::gameTableRequest(m_tableId, from), m_token,
                    [this, from, to](Result<json> result) { onCaughtUp(std::move(result), from, to); });
}

void TableSession::onCaughtUp(Result<json> result, std::int64_t from, std::int64_t to) {
    if (!result)
        return;
    TableState read = readTableState(payloadData(result.value()));
    m_lastUpdate = now();
    const bool newer = m_state.seq < read.seq;
    std::vector<std::string> texts;
    for (const auto& entry : read.recent) {
        // From 10 to 13 with an answer at 14, this picks 11 and 12; 13 was told by apply, and 14
        // counts as beyond if it is still newer than the state.
        const bool missed = from < entry.seq && entry.seq < to;
        const bool beyond = newer && m_state.seq < entry.seq && entry.seq <= read.seq;
        if ((missed || beyond) && entry.line.text)
            texts.push_back(*entry.line.text);
    }
    if (texts.empty() && !newer)
        return;
    if (newer)
        adopt(std::move(read));
    updated.emit(Update{false, catchUpNotices(texts), {}});
}

void TableSession::adopt(TableState state) {
    // Saved before the state is replaced, because a reply may leave sounds and layout out; the
    // earlier ones then stay in force.
    json sounds = std::move(m_state.sounds);
    json layout = std::move(m_state.layout);
    m_state = std::move(state);
    if (isEmptyDocument(m_state.sounds))
        m_state.sounds = std::move(sounds);
    if (isEmptyDocument(m_state.layout))
        m_state.layout = std::move(layout);
    subscribe();
}

} // namespace sonvela::games
