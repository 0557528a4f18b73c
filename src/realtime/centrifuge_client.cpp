// The client object: construction, the callback queue, the two token exchanges and destruction.
#include "realtime/centrifuge_client.h"

#include "realtime/protocol.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace sonvela::realtime {

using nlohmann::json;

CentrifugeClient::CentrifugeClient(Options options, TokenProvider tokenProvider_, Callbacks callbacks_,
                                   Seams seams)
    : url(std::move(options.url)), name(std::move(options.name)), version(std::move(options.version)),
      reconnectBaseMs(options.reconnectBaseMs), reconnectMaxMs(options.reconnectMaxMs),
      tokenProvider(std::move(tokenProvider_)), callbacks(std::move(callbacks_)),
      clock(seams.clock ? *seams.clock : platform::systemClock()), tick(seams.tick),
      uniform(std::move(seams.uniform)),
      socket(seams.socket ? std::move(seams.socket) : makeBeastTransport()) {
    // Set before the worker exists, since the worker is what starts the socket. Each handler
    // captures this, so the destructor has to stop the socket while the members still stand.
    socket->setHandlers(SocketHandlers{
        [this](const std::string& text) { onMessage(text); },
        [this] { onOpen(); },
        [this](int code, const std::string& reason) { onClose(code, reason); },
    });
    worker = NamedThread("realtime", [this] { run(); });
}

CentrifugeClient::~CentrifugeClient() {
    // The worker is joined before the socket is stopped, or openSocket could start a fresh attempt
    // after that stop. A notification the worker misses costs at most one tick.
    stopping = true;
    wake.notify_all();
    worker.join();
    {
        std::lock_guard lock(stateMutex);
        // With active cleared, a close raised by the stop below ends in Disconnected instead of
        // scheduling a reconnect.
        active = false;
    }
    std::lock_guard socketLock(socketMutex);
    socket->stop();
}

// Expects the lock held and returns with it released: items may call back into the client, and
// std::mutex is not recursive. Within the batch taken here, items run in the order they were
// queued.
void CentrifugeClient::drain(std::unique_lock<std::mutex>& lock, bool notifyWake) {
    auto items = std::move(queue);
    queue.clear();
    lock.unlock();
    if (notifyWake)
        wake.notify_all();
    runItems(items);
}

void CentrifugeClient::runItems(std::vector<Item>& items) {
    for (auto& item : items) {
        // A listener's failure must not take the network thread or the worker down with it.
        try {
            item();
        } catch (const std::exception& e) {
            spdlog::error("realtime: a callback failed: {}", e.what());
        } catch (...) {
            spdlog::error("realtime: a callback failed");
        }
    }
}

void CentrifugeClient::queueLog(std::string line) {
    queue.push_back([this, line = std::move(line)] {
        if (callbacks.onLog)
            callbacks.onLog(line);
    });
}

// Queued rather than called in place because callers hold stateMutex, which onClose takes too.
void CentrifugeClient::queueSocketClose() {
    queue.push_back([this] { socket->close(kNormalClose, kNormalCloseReason); });
}

void CentrifugeClient::onOpenToken(std::uint64_t noted, Result<std::string> token) {
    std::unique_lock lock(stateMutex);
    // openSocket and disconnect both raise generation, so a token that arrives after its attempt
    // has ended no longer matches.
    if (generation != noted || !active || !socketOpen)
        return;
    if (token.ok() && !token.value().empty()) {
        // Only server-side channels recover through the connect command; client-side ones carry
        // their positions in sendSubscribe.
        std::map<std::string, StreamPosition> subs;
        for (const auto& channel : serverChannels) {
            auto it = positions.find(channel);
            if (it != positions.end())
                subs.emplace(channel, it->second);
        }
        // True only when a connect has succeeded since the last disconnect; it decides whether
        // onConnectReply opens a recovery pass.
        const bool reconnecting = connectedBefore;
        send(connectCommand(nextId, token.value(), name, version, subs),
             [this, reconnecting](const json& reply) { onConnectReply(reply, reconnecting); });
    } else if (token.ok()) {
        // Cleared before the close so that onClose doesn't schedule another attempt.
        active = false;
        setStateLocked(ConnectionState::Disconnected);
        queueLog("realtime: no session, staying disconnected");
        queueSocketClose();
    } else {
        // A token that could not be fetched just now is no sign-out: close and come back after
        // the back-off with a fresh request, rather than staying dead for the rest of the run.
        queueLog("realtime: couldn't get a token (" + token.error().code + "), retrying");
        queueSocketClose();
    }
    drain(lock, true);
}

void CentrifugeClient::requestRefresh() {
    std::uint64_t noted;
    {
        // The lock covers only the read: the provider may answer at once on this thread, and
        // onRefreshToken locks stateMutex again.
        std::lock_guard lock(stateMutex);
        noted = generation;
    }
    tokenProvider([this, noted](Result<std::string> token) { onRefreshToken(noted, std::move(token)); });
}

void CentrifugeClient::onRefreshToken(std::uint64_t noted, Result<std::string> token) {
    std::unique_lock lock(stateMutex);
    // refreshInFlight may stay set here; the next successful connect reply clears it.
    if (generation != noted || currentState != ConnectionState::Connected)
        return;
    if (!token.ok() || token.value().empty()) {
        // refreshAt stays due, so the next tick asks again.
        refreshInFlight = false;
        return;
    }
    send(refreshCommand(nextId, token.value()), [this](const json& reply) { onRefreshReply(reply); });
    drain(lock, false);
}

void CentrifugeClient::onRefreshReply(const json& reply) {
    refreshInFlight = false;
    if (reply.contains("error")) {
        queueSocketClose();
        return;
    }
    auto it = reply.find("refresh");
    // A reply without a refresh object counts as one without expiry, so no further refresh is
    // planned.
    applyExpiry(it != reply.end() && it->is_object() ? *it : json::object());
}

// Runs under stateMutex for connect and refresh replies alike. Clearing refreshAt first switches
// the timer in run() off for a session that doesn't expire.
void CentrifugeClient::applyExpiry(const json& result) {
    refreshAt = {};
    if (readBool(result, "expires").value_or(false)) {
        const auto ttl = readU32(result, "ttl").value_or(0);
        refreshAt = clock.now() + std::chrono::seconds(refreshLeadSeconds(ttl));
    }
}

} // namespace sonvela::realtime
