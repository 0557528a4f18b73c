// Connection supervision: connect and disconnect, the worker's tick, opening and closing the
// socket, the ping watchdog, the refresh timer and the reconnect back-off.
#include "realtime/centrifuge_client.h"
#include "realtime/supervision_rules.h"

#include <nlohmann/json.hpp>

namespace sonvela::realtime {

namespace {
// Added to the interval the server announced: with a ping of 25 seconds the connection counts as
// silent after more than 35 seconds without a frame.
constexpr auto kPingGrace = std::chrono::seconds(10);
constexpr int kNoPingClose = 4001;
constexpr const char* kNoPingReason = "no ping";
} // namespace

ConnectionState CentrifugeClient::state() const {
    std::lock_guard lock(stateMutex);
    return currentState;
}

// Needs stateMutex held. A repeated state queues nothing, so callers may set it without checking,
// as onClose does after a refusal has already set Disconnected.
void CentrifugeClient::setStateLocked(ConnectionState next) {
    if (next == currentState)
        return;
    currentState = next;
    queue.push_back([this, next] {
        if (callbacks.onState)
            callbacks.onState(next);
    });
}

// Needs stateMutex held. Wanted channels are left alone, which is what brings them back at the
// next connect.
void CentrifugeClient::dropConfirmedLocked() {
    for (const auto& channel : confirmedChannels) {
        queue.push_back([this, channel] {
            if (callbacks.onChannelState)
                callbacks.onChannelState(channel, false);
        });
    }
    confirmedChannels.clear();
}

void CentrifugeClient::connect() {
    std::unique_lock lock(stateMutex);
    // Also returns during a back-off wait, so calling connect again doesn't shorten the delay.
    if (active)
        return;
    active = true;
    attempts = 0;
    connectDue = true;
    // Due at once; the worker opens the socket, so the caller never waits on the network.
    connectAt = clock.now();
    setStateLocked(ConnectionState::Connecting);
    lock.unlock();
    wake.notify_all();
    lock.lock();
    drain(lock, false);
}

void CentrifugeClient::disconnect() {
    std::unique_lock lock(stateMutex);
    active = false;
    connectDue = false;
    // Makes any token answer still on its way stale.
    ++generation;
    positions.clear();
    serverChannels.clear();
    connectedBefore = false;
    dropConfirmedLocked();
    pending.clear();
    recoveryPass = {};
    gapUnreported = false;
    setStateLocked(ConnectionState::Disconnected);
    // Sign-out calls this on the UI thread: the close handshake (or a name look-up) must not hold
    // it, so the worker stops the socket, and nothing more is heard from the connection let go.
    ignoringSocket = socketLive;
    stopDue = true;
    drain(lock, true);
}

void CentrifugeClient::run() {
    if (stopping)
        return;
    for (;;) {
        bool open = false, stop = false, silent = false, refresh = false;
        {
            std::unique_lock lock(stateMutex);
            // No predicate: whatever ends the wait, all the flags and deadlines are checked again.
            // Decisions are made under the lock and carried out after it is released, since the
            // socket and the token provider can call back into the client.
            wake.wait_for(lock, tick);
            if (stopping)
                return;
            const auto now = clock.now();
            if (stopDue) {
                stopDue = false;
                stop = true;
            }
            if (connectDue && active && now >= connectAt) {
                connectDue = false;
                open = true;
            }
            if (currentState == ConnectionState::Connected) {
                if (pingSeconds > 0 && now - lastFrameAt > std::chrono::seconds(pingSeconds) + kPingGrace) {
                    // Restarts the silence period, so the following ticks don't close the same
                    // connection again while its close is under way.
                    lastFrameAt = now;
                    silent = true;
                }
                if (refreshAt != Clock::time_point{} && now >= refreshAt && !refreshInFlight) {
                    // Set before the request leaves, so later ticks don't ask twice while
                    // refreshAt is still due.
                    refreshInFlight = true;
                    refresh = true;
                }
            }
        }
        // A disconnect followed quickly by a connect can raise both flags; openSocket begins with
        // a stop, so opening covers both.
        if (open) {
            openSocket();
        } else if (stop) {
            std::lock_guard socketLock(socketMutex);
            socket->stop();
        }
        if (silent) {
            if (callbacks.onLog)
                callbacks.onLog("realtime: no ping from the server, reconnecting");
            socket->close(kNoPingClose, kNoPingReason);
        }
        if (refresh)
            requestRefresh();
        {
            std::unique_lock lock(stateMutex);
            drain(lock, false);
        }
        if (stopping)
            return;
    }
}

void CentrifugeClient::openSocket() {
    std::lock_guard socketLock(socketMutex);
    // stateMutex must be free here, because the close notice this stop delivers takes it in
    // onClose. Where both mutexes are needed, socketMutex comes first.
    socket->stop();
    {
        std::lock_guard lock(stateMutex);
        // disconnect may have run since the worker decided to open.
        if (!active)
            return;
        // Sets the new attempt apart from token answers meant for an earlier one.
        ++generation;
        pending.clear();
        socketOpen = false;
        // The stop above has delivered the previous attempt's close notice.
        ignoringSocket = false;
        socketLive = true;
    }
    socket->configure(url, {{"Origin", originFor(url)}, {"User-Agent", "SonvelaDesktop/" + version}});
    socket->start();
}

void CentrifugeClient::onOpen() {
    std::uint64_t noted;
    {
        std::lock_guard lock(stateMutex);
        if (ignoringSocket)
            return;
        socketOpen = true;
        lastFrameAt = clock.now();
        // Noted under the lock so that the token answer can be matched to this socket. The
        // provider is called after the release because it may answer at once, and onOpenToken
        // locks again.
        noted = generation;
    }
    tokenProvider([this, noted](Result<std::string> token) { onOpenToken(noted, std::move(token)); });
}

void CentrifugeClient::onClose(int code, const std::string& reason) {
    std::unique_lock lock(stateMutex);
    // Read before the flag is cleared; it tells a lost connection from one that never opened in
    // the log line.
    const bool wasOpen = socketOpen;
    const auto codeText = std::to_string(code);
    socketLive = false;
    if (ignoringSocket) {
        // The end of a connection that disconnect gave up: a connect since then is not its business.
        ignoringSocket = false;
        socketOpen = false;
        queueLog((wasOpen ? "realtime: closed " : "realtime: couldn't connect ") + codeText + " " + reason);
        drain(lock, true);
        return;
    }
    socketOpen = false;
    // Replies to these commands can't come any more; the next connection sends its own.
    pending.clear();
    // Suppose a and b were awaited, a had a gap and the drop came before b's reply: no notice went
    // out, so the flag makes the next pass start as not recovered.
    gapUnreported = gapUnreported || (recoveryPass.open && !recoveryPass.allRecovered);
    recoveryPass = {};
    dropConfirmedLocked();
    if (!active) {
        setStateLocked(ConnectionState::Disconnected);
    } else if (shouldReconnect(code)) {
        // The state stays Connecting through the whole back-off wait, not just while a socket is
        // being opened.
        setStateLocked(ConnectionState::Connecting);
        scheduleReconnect();
    } else {
        queueLog("realtime: closed for good (" + codeText + " " + reason + ")");
        active = false;
        setStateLocked(ConnectionState::Disconnected);
    }
    queueLog((wasOpen ? "realtime: closed " : "realtime: couldn't connect ") + codeText + " " + reason);
    drain(lock, true);
}

// Runs under stateMutex. The count is used before it is raised, so the first delay after a
// successful connect is computed from 0. The worker opens the socket on its first pass at or after
// connectAt.
void CentrifugeClient::scheduleReconnect() {
    const auto d = backoffDelayMs(reconnectBaseMs, reconnectMaxMs, attempts);
    ++attempts;
    connectDue = true;
    connectAt = clock.now() + std::chrono::milliseconds(jitteredDelay(d, uniform));
}

} // namespace sonvela::realtime
