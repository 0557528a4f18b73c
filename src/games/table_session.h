#pragma once
// One game table kept in step on this client: opened with patience for a table the server does
// not show yet, followed through its realtime channel or read every 3 s while shown, updates
// applied in sequence order with a catch-up after a gap, presence sent at most once a minute,
// and the member's actions and table-wide requests sent one at a time.

#include "core/cancel_token.h"
#include "core/result.h"
#include "core/signal.h"
#include "games/table_records.h"
#include "games/table_services.h"
#include "platform/clock.h"
#include "realtime/realtime_service.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::api {
class ApiClient;
}

namespace sonvela::games {

/// How an incoming sequence number relates to the held one.
enum SeqStep : int { kSeqStale = 0, kSeqNext = 1, kSeqGap = 2 };

/// Stale when not above `current`, next when one above, a gap otherwise.
int seqStep(std::int64_t current, std::int64_t incoming);

/// More than six missed texts become one summary sentence and the last two.
std::vector<std::string> catchUpNotices(const std::vector<std::string>& texts);

/// The text told when an action or table-wide request got no answer from the server.
inline constexpr const char* kUnreachableTable = "Could not reach the table. Try again.";

class TableSession {
public:
    /// What listeners hear after each change.
    struct Update {
        bool full = false;              ///< only after a successful open: the whole state is new
        std::vector<std::string> texts; ///< to announce, in order
        std::vector<EventLine> events;  ///< for the sound cues; empty when not handed on
    };

    static constexpr std::chrono::seconds kOpenRetryDelay{2};
    static constexpr std::chrono::seconds kReadPeriod{3};
    static constexpr std::chrono::seconds kFreshness{6};
    static constexpr std::chrono::seconds kPresencePeriod{60};

    TableSession(api::ApiClient& api, realtime::RealtimeService& realtime, std::string tableId,
                 const platform::Clock& clock = platform::systemClock());
    /// Over the seams directly (tests).
    TableSession(GameRequests& requests, GameLive& live, std::string tableId,
                 const platform::Clock& clock = platform::systemClock());
    /// Cancels the token first: no answer under way is handled afterwards.
    ~TableSession();
    TableSession(const TableSession&) = delete;
    TableSession& operator=(const TableSession&) = delete;

    /// Opens the table; a 404 is asked again every 2 s until `patience` has passed.
    void start(std::chrono::nanoseconds patience);
    /// Reads the table when open, else opens it unless an open is pending.
    void refresh();
    /// The owner's timer: `shown` on screen, `watched` shown in the active window.
    void tick(bool shown, bool watched);
    /// Sends one game action unless another request is in flight or the table is not open.
    void submit(nlohmann::json action);
    /// Asks the server to end the game; `done` runs after its answer was applied.
    void end(std::function<void()> done);
    /// Asks the server to take the member out of their seat.
    void leaveSeat();

    const TableState& tableState() const { return m_state; }
    bool isBusy() const { return m_busy; }
    /// The table's channel is reported subscribed: publications reach the session.
    bool channelLive() const { return m_liveFlag; }
    /// The view says "finished", or the table "finished" or "cancelled".
    bool isOver() const;

    Signal<const Update&> updated;
    Signal<const std::string&> refused;
    Signal<const std::string&> openFailed;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct ReadNote {
        std::int64_t since = 0;
        bool live = false;
        std::int32_t generation = 0;
        bool withEvents = false;
        bool wasMyTurn = false;
    };

    void open();
    void onOpened(Result<nlohmann::json> result);
    void read();
    void onRead(Result<nlohmann::json> result, ReadNote note);
    void subscribe();
    void onChannelState(bool subscribed);
    void onChannelEvent(const nlohmann::json& data);
    void apply(const ViewUpdate& update);
    void catchUp(std::int64_t from, std::int64_t to);
    void onCaughtUp(Result<nlohmann::json> result, std::int64_t from, std::int64_t to);
    void adopt(TableState state);
    void sendPresence();
    void send(nlohmann::json body, bool retried);
    void onSent(Result<nlohmann::json> result, nlohmann::json body, bool retried);
    void tableWide(sdk::Request request, std::function<void()> done);
    void onTableWide(Result<nlohmann::json> result, std::function<void()> done);
    nlohmann::json actionRequestBody(nlohmann::json action) const;
    TimePoint now() const { return m_clock.now(); }

    std::unique_ptr<GameRequests> m_ownRequests;
    std::unique_ptr<GameLive> m_ownLive;
    GameRequests& m_requests;
    GameLive& m_live;
    const platform::Clock& m_clock;
    std::string m_tableId;
    CancelToken m_token;
    realtime::RealtimeService::Subscription m_subscription;
    std::string m_channel;
    bool m_opened = false;
    bool m_opening = false;
    TimePoint m_openDeadline{};
    std::optional<TimePoint> m_openRetryAt;
    bool m_busy = false;
    bool m_reading = false;
    bool m_liveFlag = false;
    bool m_caughtUp = false;
    std::int32_t m_liveGeneration = 0;
    TableState m_state;
    TimePoint m_lastUpdate{};
    TimePoint m_nextReadAt{};
    /// Empty until the first presence: the first one is due at once.
    std::optional<TimePoint> m_lastPresenceAt;
    bool m_shown = false;
};

} // namespace sonvela::games
