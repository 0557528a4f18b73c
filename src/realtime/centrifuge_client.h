#pragma once
// The client of the realtime server: one WebSocket, the JSON form of the Centrifugo client
// protocol, channel subscriptions with recovery, token refresh and reconnection with back-off.
// Every callback runs outside the client's locks, on whichever thread drained the queue that
// held it.

#include "core/named_thread.h"
#include "core/result.h"
#include "platform/clock.h"
#include "realtime/event.h"
#include "realtime/websocket_transport.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sonvela::realtime {

/// The outside world, replaceable in tests.
struct ClientSeams {
    /// Null means the real transport with default options.
    std::unique_ptr<WebSocketTransport> socket;
    const platform::Clock* clock = &platform::systemClock();
    /// The longest the worker sleeps between ticks.
    std::chrono::nanoseconds tick = std::chrono::milliseconds(250);
    /// The back-off jitter's uniform source in [0, 1); empty for the per-thread generator.
    std::function<double()> uniform;
};

class CentrifugeClient {
public:
    /// Fixed settings of the client.
    struct Options {
        std::string url;
        std::string name;
        std::string version;
        std::int64_t reconnectBaseMs = 500;
        std::int64_t reconnectMaxMs = 20000;
    };

    /// A non-empty token; an empty one when nobody is signed in (the client then stays
    /// disconnected); or an Error when a token could not be had just now (the client keeps
    /// retrying with back-off).
    using TokenCallback = std::function<void(Result<std::string>)>;
    /// Answers once, at once or later, on any thread; never after the client is destroyed.
    using TokenProvider = std::function<void(TokenCallback)>;

    /// What the client reports; any member may be empty.
    struct Callbacks {
        std::function<void(const std::string& channel, const nlohmann::json& data)> onPublication;
        std::function<void(ConnectionState state)> onState;
        std::function<void(const std::string& channel, bool subscribed)> onChannelState;
        std::function<void(bool allRecovered)> onRecovered;
        std::function<void(const std::string& line)> onLog;
    };

    using Seams = ClientSeams;

    CentrifugeClient(Options options, TokenProvider tokenProvider, Callbacks callbacks, Seams seams = {});
    /// Stops the worker, then the socket; callbacks raised by the final close run before it returns.
    ~CentrifugeClient();
    CentrifugeClient(const CentrifugeClient&) = delete;
    CentrifugeClient& operator=(const CentrifugeClient&) = delete;

    /// Wants a connection; a second call while wanted does nothing. Any thread.
    void connect();
    /// Gives the connection up and forgets stream positions; wanted channels stay. Returns without
    /// waiting on the network: the worker closes the socket, and the destructor joins it.
    void disconnect();
    ConnectionState state() const;
    /// Asks for a channel; subscribed at once when connected, else at the next connect.
    void subscribe(const std::string& channel);
    /// Gives a channel up.
    void unsubscribe(const std::string& channel);

private:
    using Clock = std::chrono::steady_clock;
    using ReplyHandler = std::function<void(const nlohmann::json&)>;
    using Item = std::function<void()>;

    // Object and token exchanges.
    void drain(std::unique_lock<std::mutex>& lock, bool notifyWake);
    static void runItems(std::vector<Item>& items);
    void onOpenToken(std::uint64_t noted, Result<std::string> token);
    void requestRefresh();
    void onRefreshToken(std::uint64_t noted, Result<std::string> token);
    void onRefreshReply(const nlohmann::json& reply);
    void queueLog(std::string line);
    void queueSocketClose();
    void applyExpiry(const nlohmann::json& result);

    // Supervision.
    void run();
    void openSocket();
    void onOpen();
    void onClose(int code, const std::string& reason);
    void scheduleReconnect();
    void setStateLocked(ConnectionState state);
    void dropConfirmedLocked();

    // Protocol.
    void send(const nlohmann::json& command, ReplyHandler handler);
    void onMessage(const std::string& text);
    void onConnectReply(const nlohmann::json& reply, bool reconnecting);
    void onSubscribeReply(const std::string& channel, const nlohmann::json& reply);
    void handlePush(const nlohmann::json& push);
    void deliverPublications(const std::string& channel, const nlohmann::json& publications);
    void advancePosition(const std::string& channel, const nlohmann::json& publication);
    void sendSubscribe(const std::string& channel);
    void takePosition(const std::string& channel, const nlohmann::json& result);
    void settleRecovery(const std::string& channel, bool lost);
    void queueRecovered(bool allRecovered);

    const std::string url;
    const std::string name;
    const std::string version;
    const std::int64_t reconnectBaseMs;
    const std::int64_t reconnectMaxMs;
    const TokenProvider tokenProvider;
    const Callbacks callbacks;
    const platform::Clock& clock;
    const std::chrono::nanoseconds tick;
    const std::function<double()> uniform;

    std::unique_ptr<WebSocketTransport> socket;
    std::mutex socketMutex;
    mutable std::mutex stateMutex;
    std::condition_variable wake;
    std::vector<Item> queue;
    ConnectionState currentState = ConnectionState::Disconnected;
    bool active = false;
    bool connectedBefore = false;
    bool socketOpen = false;
    bool socketLive = false;     ///< an attempt is started and has not reported its close yet
    bool ignoringSocket = false; ///< the live attempt belongs to a connection given up by disconnect
    bool stopDue = false;        ///< the worker is to stop the socket
    std::uint32_t nextId = 1;
    std::uint64_t generation = 0;
    std::map<std::uint32_t, ReplyHandler> pending;
    std::map<std::string, StreamPosition> positions;
    std::set<std::string> serverChannels;
    std::set<std::string> wantedChannels;
    std::set<std::string> confirmedChannels;
    std::int32_t attempts = 0;
    Clock::time_point connectAt{};
    bool connectDue = false;
    Clock::time_point lastFrameAt{};
    std::uint64_t pingSeconds = 0;
    bool pongWanted = false;
    Clock::time_point refreshAt{}; ///< the epoch means none
    bool refreshInFlight = false;
    /// The subscription pass after a reconnect: its notice waits for the wanted channels' replies,
    /// so one notice covers server-side and client-side channels alike.
    struct RecoveryPass {
        bool open = false;
        bool allRecovered = true;
        std::set<std::string> waiting;
    } recoveryPass;
    /// A pass cut short by a drop had found a gap: the positions have moved past it, so only the
    /// next pass can still tell it. Kept across closes, forgotten by disconnect.
    bool gapUnreported = false;
    std::atomic<bool> stopping{false};
    NamedThread worker;
};

} // namespace sonvela::realtime
