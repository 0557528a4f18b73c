/*
 * Turns a successful connect into a mirror of the room and takes it apart again at the leave.
 * create() fills the mirror through adopt() before it registers the session with the client, and
 * start() then sends the ready request. Requests go through call(), directly or by way of send(),
 * which ties them to the library run the room was joined in. leaveRoom() sets m_left and claims
 * tracks and handles under the mutex, then closes taps, disconnects and drops handles with the
 * mutex free. The getters, and the event handlers that touch the mirror, check m_left under that
 * same mutex.
 */
#include "hangout/rtc/livekit_session.h"

#include "hangout/rtc/audio_source.h"
#include "hangout/rtc/livekit_mic_tap.h"
#include "hangout/rtc/livekit_values.h"
#include "hangout/rtc/room.h"

#include "livekit_ffi.pb.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace sonvela::rtc::livekit {

std::shared_ptr<Session> Session::create(std::shared_ptr<Client> client, Client::Use use,
                                         std::shared_ptr<EventSink> sink,
                                         const lkffi::ConnectCallback_Result& joined,
                                         std::chrono::milliseconds requestTimeout,
                                         std::vector<std::string> secrets) {
    auto session = std::make_shared<Session>(client, std::move(use), std::move(sink), requestTimeout,
                                             std::move(secrets));
    // adopt() calls weak_from_this(), which is empty until a shared_ptr owns the session, so this
    // can't move into the constructor. Registering comes after it so that the first room event
    // finds a filled mirror.
    session->adopt(joined);
    client->addRoom(joined.room().handle().id(), session);
    return session;
}

// m_run is read from the use before the use is moved away: members are initialised in declaration
// order, and the header declares m_run ahead of m_use.
Session::Session(std::shared_ptr<Client> client, Client::Use use, std::shared_ptr<EventSink> sink,
                 std::chrono::milliseconds requestTimeout, std::vector<std::string> secrets)
    : m_client(std::move(client)), m_run(use.run()), m_use(std::move(use)), m_sink(std::move(sink)),
      m_requestTimeout(requestTimeout), m_secrets(std::move(secrets)) {}

Session::~Session() {
    // Does nothing after an earlier leave. Nothing on this path may call shared_from_this(), which
    // throws once the last owner is gone.
    leave(DisconnectReason::ClientInitiated);
}

void Session::adopt(const lkffi::ConnectCallback_Result& joined) {
    std::lock_guard lock(m_mutex);
    m_roomHandle = joined.room().handle().id();
    m_localHandle = joined.local_participant().handle().id();
    const auto& me = joined.local_participant().info();
    m_local = std::make_shared<LocalParticipant>(me.identity(), me.name(), weak_from_this());
    m_local->setMetadata(me.metadata());
    // No permission in the info counts as allowed; one that is present with can_publish false
    // forbids.
    m_canPublish = !me.has_permission() || me.permission().can_publish();
    for (const auto& present : joined.participants()) {
        auto participant = remoteOf(present.participant().info());
        drop(present.participant().handle().id());
        for (const auto& owned : present.publications()) {
            participant->addPublication(publicationOf(owned.info()));
            drop(owned.handle().id());
        }
        m_remotes.push_back(std::move(participant));
    }
}

std::shared_ptr<LocalParticipant> Session::local() {
    std::lock_guard lock(m_mutex);
    return m_left ? nullptr : m_local;
}

// Returns a copy, so the caller walks its own list while events change m_remotes. The leave
// doesn't clear m_remotes; m_left is what makes the answer empty.
std::vector<std::shared_ptr<RemoteParticipant>> Session::participants() {
    std::lock_guard lock(m_mutex);
    return m_left ? std::vector<std::shared_ptr<RemoteParticipant>>{} : m_remotes;
}

void Session::start() {
    try {
        sendReady();
    } catch (const std::exception& e) {
        spdlog::warn("hangout: LiveKit didn't take the room's listener: {}", e.what());
    }
}

// The library holds the room's events until it hears we listen (and closes the room when it
// never does), so this goes once, before anything else is asked of the room.
void Session::sendReady() {
    std::uint64_t room = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_ready)
            return;
        // Set under the mutex before the request goes, so a start() and a leave() that meet can't
        // both send it. A refused request is logged and not sent again.
        m_ready = true;
        room = m_roomHandle;
    }
    lkffi::FfiRequest request;
    request.mutable_ready_for_room_event()->set_room_handle(room);
    lkffi::FfiResponse response;
    std::string error;
    if (!call(request, &response, &error))
        spdlog::warn("hangout: LiveKit didn't take the room's listener: {}", error);
}

std::shared_ptr<Pending> Session::send(const lkffi::FfiRequest& request, std::uint64_t asyncId,
                                       std::string* error) {
    // The waiter is registered before the request goes out, since the answer may come before
    // call() returns. When the request is refused, the waiter is taken back and the caller gets
    // null.
    auto pending = m_client->expect(asyncId);
    lkffi::FfiResponse response;
    if (!call(request, &response, error)) {
        m_client->forget(asyncId);
        return nullptr;
    }
    return pending;
}

bool Session::call(const lkffi::FfiRequest& request, lkffi::FfiResponse* response, std::string* error) {
    return m_client->call(request, response, error, m_run);
}

void Session::drop(std::uint64_t handle) {
    m_client->drop(handle, m_run);
}

void Session::leave(DisconnectReason reason) {
    // Called from the room's worker and from the destructor: nothing may unwind out of it.
    try {
        leaveRoom(reason);
    } catch (const std::exception& e) {
        spdlog::warn("hangout: leaving the LiveKit room failed: {}", e.what());
    }
}

void Session::leaveRoom(DisconnectReason reason) {
    // Given back as this returns (or unwinds), after every drop below: the last room's leave ends
    // the library's run.
    Client::Use use;
    std::uint64_t room = 0;
    std::uint64_t localHandle = 0;
    std::vector<RemoteTrack> remote;
    std::vector<LocalTrack> mine;
    bool needReady = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        // From here a second leave returns at the check above, and the tracks moved out below
        // belong to this call alone, so their handles can be dropped without the mutex.
        m_left = true;
        use = std::move(m_use);
        room = m_roomHandle;
        localHandle = m_localHandle;
        needReady = !m_ready;
        m_ready = true;
        for (auto& [sid, track] : m_remoteTracks)
            remote.push_back(std::move(track));
        m_remoteTracks.clear();
        for (auto& [sid, track] : m_localTracks)
            mine.push_back(std::move(track));
        m_localTracks.clear();
        m_local.reset();
    }
    m_permissionChanged.notify_all();
    // m_left alone doesn't hold back the disconnected and reconnecting events, which onRoomEvent
    // delivers without looking at it, so the room comes off the client before the disconnect is
    // asked for.
    m_client->removeRoom(room);
    for (auto& track : mine) {
        // close() waits for a capture that is in its request, so it has to come before the source
        // handle is dropped in release().
        track.tap->close();
        track.source->setTap(nullptr);
        if (auto audio = track.track.lock())
            audio->bindPublication(nullptr, nullptr);
    }
    if (needReady) {
        lkffi::FfiRequest ready;
        ready.mutable_ready_for_room_event()->set_room_handle(room);
        call(ready, nullptr, nullptr);
    }
    const auto asyncId = m_client->nextAsyncId();
    lkffi::FfiRequest request;
    auto* disconnect = request.mutable_disconnect();
    disconnect->set_room_handle(room);
    disconnect->set_request_async_id(asyncId);
    // The reason crosses over by its number, so both enums must keep the same values for the same
    // reasons.
    disconnect->set_reason(static_cast<lkffi::DisconnectReason>(static_cast<int>(reason)));
    std::string error;
    if (auto pending = send(request, asyncId, &error)) {
        // A timeout is only logged: the handles below are dropped whether or not the library
        // confirmed.
        if (!pending->wait(std::chrono::steady_clock::now() + m_requestTimeout))
            spdlog::warn("hangout: LiveKit didn't confirm leaving the room in time");
    } else if (m_client->currentRun() != m_run) {
        // The request was bound to m_run, so its refusal is expected once the client is on another
        // run, and no warning is due.
        spdlog::info("hangout: the room's LiveKit run is over already; there is nothing to leave");
    } else {
        spdlog::warn("hangout: LiveKit didn't take the leave: {}", error);
    }
    for (const auto& track : remote)
        release(track);
    for (auto& track : mine)
        release(track);
    drop(localHandle);
    drop(room);
    for (const auto& secret : m_secrets)
        m_client->removeSecret(secret);
}

// The client forgets the stream before the feed ends, and both come before the stream's handle
// goes. A track without an open stream has handle 0 and no feed; the code counts on drop() taking
// 0 as nothing to drop.
void Session::release(const RemoteTrack& track) {
    if (track.streamHandle)
        m_client->removeStream(track.streamHandle);
    if (track.feed)
        track.feed->end();
    drop(track.streamHandle);
    drop(track.trackHandle);
}

void Session::release(LocalTrack& track) {
    drop(track.publicationHandle);
    drop(track.trackHandle);
    drop(track.sourceHandle);
    // Zeroed so that a second release of the same entry has no handle left to drop twice.
    track.publicationHandle = track.trackHandle = track.sourceHandle = 0;
}

} // namespace sonvela::rtc::livekit
