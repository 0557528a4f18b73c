// The wire protocol: writing commands, reading frames, replies and pushes, stream positions and
// the channel operations. Everything here runs with stateMutex held except onMessage's drain.
#include "realtime/centrifuge_client.h"
#include "realtime/protocol.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace sonvela::realtime {

using nlohmann::json;

namespace {
// The one refusal that is retried even when the server doesn't mark it temporary: the next attempt
// asks for a new token.
constexpr std::int32_t kTokenExpired = 109;
constexpr std::int32_t kAlreadySubscribed = 105;
constexpr std::int32_t kResubscribeBelow = 2500;

// Returns a reference into the given object, which must outlive it, or to a static empty object,
// so callers can read optional fields without checking that the member is there.
const json& objectMember(const json& object, const char* key) {
    static const json empty = json::object();
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : empty;
}

/// The server was asked to recover the channel and could not: the stream has a gap.
bool lostPosition(const json& result) {
    return readBool(result, "was_recovering").value_or(false) &&
           !readBool(result, "recovered").value_or(false);
}
} // namespace

// Drops the command silently when no usable socket is open; wanted channels are asked for again by
// the next connect reply. Callers hold stateMutex and build the command with nextId, so number and
// registration can't interleave with another command's.
void CentrifugeClient::send(const json& command, ReplyHandler handler) {
    if (!socketOpen || ignoringSocket)
        return;
    const auto id = readU32(command, "id").value_or(0);
    // A command without an id, such as the empty pong, is written but takes no number and awaits
    // no reply. Otherwise the counter moves past the id used: sending 7 makes the next one 8.
    if (id != 0) {
        nextId = std::max(nextId, id + 1);
        if (handler)
            pending[id] = std::move(handler);
    }
    socket->send(serializeCommand(command));
}

void CentrifugeClient::onMessage(const std::string& text) {
    std::unique_lock lock(stateMutex);
    if (ignoringSocket)
        return; // what a connection given up by disconnect still says is nobody's business
    // Any frame counts as a sign of life for the ping watchdog, even one whose lines can't be
    // read.
    lastFrameAt = clock.now();
    int dropped = 0;
    auto objects = parseFrameLines(text, &dropped);
    if (dropped > 0)
        queueLog("realtime: ignored " + std::to_string(dropped) + " unreadable frame line(s)");
    for (const auto& object : objects) {
        // Outside data must never throw into the network thread: a frame that trips a reader is
        // logged and skipped, and the rest of the frame still counts.
        try {
            switch (frameKind(object)) {
            case FrameKind::Ping:
                if (pongWanted)
                    send(json::object(), {});
                break;
            case FrameKind::Reply: {
                auto it = pending.find(*readU32(object, "id"));
                // Commands sent without a handler, such as unsubscribe, get their replies dropped
                // here.
                if (it == pending.end())
                    break;
                // Taken out of the map before the call, so a second reply with the same id finds
                // nothing to run.
                auto handler = std::move(it->second);
                pending.erase(it);
                handler(object);
                break;
            }
            case FrameKind::Other:
                if (auto it = object.find("push"); it != object.end())
                    handlePush(*it);
                break;
            case FrameKind::Malformed:
                queueLog("realtime: ignored a frame with an unreadable id");
                break;
            }
        } catch (const std::exception& e) {
            queueLog(std::string("realtime: ignored a malformed frame (") + e.what() + ")");
        }
    }
    // Callbacks queued by all the frame's objects run here, after the lock is released. The worker
    // is woken because a reply may have changed the deadlines it checks.
    drain(lock, true);
}

// Overwrites the stored position outright, so it has to run before the publications of the same
// result are delivered. With offset 40 and publications 41 and 42 the position ends at 42; the
// other way round it would fall back to 40.
void CentrifugeClient::takePosition(const std::string& channel, const json& result) {
    if (readBool(result, "recoverable").value_or(false) || result.contains("epoch")) {
        positions[channel] =
            StreamPosition{readString(result, "epoch").value_or(""), readU64(result, "offset").value_or(0)};
    }
}

// A stored position turns the request into a recovery; without one the channel starts afresh.
void CentrifugeClient::sendSubscribe(const std::string& channel) {
    std::optional<StreamPosition> position;
    if (auto it = positions.find(channel); it != positions.end())
        position = it->second;
    send(subscribeCommand(nextId, channel, position),
         [this, channel](const json& reply) { onSubscribeReply(channel, reply); });
}

void CentrifugeClient::onConnectReply(const json& reply, bool reconnecting) {
    if (reply.contains("error")) {
        const auto& error = objectMember(reply, "error");
        const auto code = readI32(error, "code").value_or(0);
        const auto message = readString(error, "message").value_or("");
        const auto temporary = readBool(error, "temporary").value_or(false);
        queueLog("realtime: connect refused (" + std::to_string(code) + " " + message + ")");
        // An expired token or a temporary error leaves active set, so onClose may schedule another
        // attempt. Any other refusal clears it and ends in Disconnected until connect is called
        // again.
        if (code != kTokenExpired && !temporary) {
            active = false;
            setStateLocked(ConnectionState::Disconnected);
        }
        queueSocketClose();
        return;
    }
    const auto& result = objectMember(reply, "connect");
    // The back-off starts over only once the server accepts the connect, not when the socket
    // opens, so a server that keeps refusing still meets growing attempt counts.
    attempts = 0;
    pingSeconds = readU32(result, "ping").value_or(0);
    pongWanted = readBool(result, "pong").value_or(false);
    refreshInFlight = false;
    applyExpiry(result);
    bool allRecovered = true;
    if (auto subs = result.find("subs"); subs != result.end() && subs->is_object()) {
        for (const auto& [channel, sub] : subs->items()) {
            if (!sub.is_object())
                continue;
            // Remembered so that onOpenToken can ask for this channel's recovery on the next
            // connect.
            serverChannels.insert(channel);
            const bool lost = lostPosition(sub);
            if (lost)
                allRecovered = false;
            // The new position is stored even after a gap, so a later recovery won't reveal that
            // gap again; it has to be reported from this reply.
            takePosition(channel, sub);
            // After a gap the publications are no continuation: the listeners reload instead.
            if (auto pubs = sub.find("publications"); pubs != sub.end() && !lost)
                deliverPublications(channel, *pubs);
        }
    }
    setStateLocked(ConnectionState::Connected);
    // Nothing from the old connection carries over for client-side channels, so each wanted one is
    // asked for again.
    for (const auto& channel : wantedChannels)
        sendSubscribe(channel);
    if (reconnecting) {
        // The pass takes over a gap an earlier pass found and could not tell.
        recoveryPass = RecoveryPass{true, allRecovered && !gapUnreported, wantedChannels};
        gapUnreported = false;
        // With no wanted channels there is no reply to wait for, so the notice goes out now.
        if (recoveryPass.waiting.empty()) {
            recoveryPass.open = false;
            queueRecovered(recoveryPass.allRecovered);
        }
    }
    connectedBefore = true;
}

void CentrifugeClient::onSubscribeReply(const std::string& channel, const json& reply) {
    // unsubscribe may have run while the request was under way. Such a reply must not store a
    // position or confirm the channel, and its gap concerns nobody.
    const bool wanted = wantedChannels.count(channel) > 0;
    const auto& result = objectMember(reply, "subscribe");
    const bool lost = wanted && !reply.contains("error") && lostPosition(result);
    // Settled before the early returns: a refused or given-up channel left in the waiting set
    // would hold the recovery notice back until the connection closed.
    settleRecovery(channel, lost);
    if (!wanted)
        return;
    if (reply.contains("error")) {
        const auto& error = objectMember(reply, "error");
        const auto code = readI32(error, "code").value_or(0);
        // The server already holds this subscription, so the channel is confirmed below as usual,
        // with its position left as it was.
        if (code != kAlreadySubscribed) {
            queueLog("realtime: subscribe " + channel + " refused (" + std::to_string(code) + " " +
                     readString(error, "message").value_or("") + ")");
            return;
        }
    } else {
        takePosition(channel, result);
        if (auto pubs = result.find("publications"); pubs != result.end() && !lost)
            deliverPublications(channel, *pubs);
    }
    // The insert result keeps the notice to one per confirmation; a repeated reply adds nothing
    // and reports nothing.
    if (confirmedChannels.insert(channel).second) {
        queue.push_back([this, channel] {
            if (callbacks.onChannelState)
                callbacks.onChannelState(channel, true);
        });
    }
}

void CentrifugeClient::queueRecovered(bool allRecovered) {
    queue.push_back([this, allRecovered] {
        if (callbacks.onRecovered)
            callbacks.onRecovered(allRecovered);
    });
}

// Counts one channel's reply into the open pass. With a and b waiting, a lost and b recovered, the
// first call turns allRecovered false and the second sends a single notice with false.
void CentrifugeClient::settleRecovery(const std::string& channel, bool lost) {
    if (recoveryPass.open && recoveryPass.waiting.erase(channel)) {
        recoveryPass.allRecovered = recoveryPass.allRecovered && !lost;
        if (recoveryPass.waiting.empty()) {
            recoveryPass.open = false;
            queueRecovered(recoveryPass.allRecovered);
        }
    } else if (lost) {
        // A resubscription outside a reconnect (after an unsubscribe push) lost its place too.
        queueRecovered(false);
    }
}

// Runs inside onMessage under stateMutex, so it only updates state and queues callbacks. The first
// known member found decides the kind of push; one with none of them is ignored without a log
// line.
void CentrifugeClient::handlePush(const json& push) {
    const auto channel = push.is_object() ? readString(push, "channel") : std::nullopt;
    const auto malformed = [&] { queueLog("realtime: ignored a malformed push"); };
    if (!channel)
        return malformed();
    if (auto pub = push.find("pub"); pub != push.end()) {
        if (!pub->is_object() || !readU64(*pub, "offset"))
            return malformed();
        advancePosition(*channel, *pub);
        if (auto data = pub->find("data"); data != pub->end()) {
            // Channel and data are copied into the item, which runs only after the lock is
            // released. A publication without data has still moved the position.
            queue.push_back([this, channel = *channel, data = *data] {
                if (callbacks.onPublication)
                    callbacks.onPublication(channel, data);
            });
        }
    } else if (auto sub = push.find("subscribe"); sub != push.end()) {
        if (!sub->is_object())
            return malformed();
        // A server-side channel is tracked for recovery only; it isn't confirmed and raises no
        // onChannelState.
        serverChannels.insert(*channel);
        takePosition(*channel, *sub);
    } else if (auto unsub = push.find("unsubscribe"); unsub != push.end()) {
        const auto code = unsub->is_object() ? readI32(*unsub, "code") : std::nullopt;
        if (!code)
            return malformed();
        // Forgotten here so that the next connect command no longer asks to recover it.
        serverChannels.erase(*channel);
        if (confirmedChannels.erase(*channel)) {
            queue.push_back([this, channel = *channel] {
                if (callbacks.onChannelState)
                    callbacks.onChannelState(channel, false);
            });
        }
        if (wantedChannels.count(*channel) && *code < kResubscribeBelow)
            sendSubscribe(*channel);
    } else if (auto advice = push.find("disconnect"); advice != push.end()) {
        const auto code = advice->is_object() ? readI32(*advice, "code") : std::nullopt;
        const auto reason = advice->is_object() ? readString(*advice, "reason") : std::nullopt;
        if (!code || !reason)
            return malformed();
        // The advice changes no state; that happens when the close itself reaches onClose.
        queueLog("realtime: server disconnect advice " + std::to_string(*code) + " " + *reason);
    }
}

// Replays what the server returned with a recovery, in array order. Entries that aren't objects
// are skipped, so one bad entry doesn't cost the rest.
void CentrifugeClient::deliverPublications(const std::string& channel, const json& publications) {
    if (!publications.is_array())
        return;
    for (const auto& publication : publications) {
        if (!publication.is_object())
            continue;
        advancePosition(channel, publication);
        if (auto data = publication.find("data"); data != publication.end()) {
            queue.push_back([this, channel, data = *data] {
                if (callbacks.onPublication)
                    callbacks.onPublication(channel, data);
            });
        }
    }
}

void CentrifugeClient::advancePosition(const std::string& channel, const json& publication) {
    const auto offset = readU64(publication, "offset").value_or(0);
    // Zero stands for a missing offset as well, and must not create an entry in positions.
    if (offset == 0)
        return;
    auto& position = positions[channel];
    // Never moves back: at 42, a repeated publication 41 leaves it at 42.
    position.offset = std::max(position.offset, offset);
}

void CentrifugeClient::subscribe(const std::string& channel) {
    std::lock_guard lock(stateMutex);
    const bool inserted = wantedChannels.insert(channel).second;
    // When not connected, the insert is enough: onConnectReply subscribes to every wanted channel.
    // A repeated call sends nothing.
    if (inserted && currentState == ConnectionState::Connected)
        sendSubscribe(channel);
}

void CentrifugeClient::unsubscribe(const std::string& channel) {
    std::unique_lock lock(stateMutex);
    if (!wantedChannels.erase(channel))
        return;
    // Only a channel that was reported as subscribed is reported as gone.
    if (confirmedChannels.erase(channel)) {
        queue.push_back([this, channel] {
            if (callbacks.onChannelState)
                callbacks.onChannelState(channel, false);
        });
    }
    // A later subscribe then starts afresh instead of asking for everything missed in between.
    positions.erase(channel);
    if (currentState == ConnectionState::Connected)
        send(unsubscribeCommand(nextId, channel), {});
    drain(lock, false);
}

} // namespace sonvela::realtime
