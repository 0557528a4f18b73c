#include "hangout/rtc/livekit_session.h"

#include "hangout/rtc/audio_source.h"
#include "hangout/rtc/room.h"

#include "livekit_ffi.pb.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>
#include <shared_mutex>
#include <stdexcept>

namespace sonvela::rtc::livekit {
namespace {

// The room's remote voices are read at this rate and channel count.
constexpr std::uint32_t kStreamRate = 48000;
constexpr std::uint32_t kStreamChannels = 2;
// Half a second of 10 ms frames may wait for the library's word before the microphone drops them.
constexpr int kMaxCapturesInFlight = 50;

TrackKind kindOf(int kind) {
    return kind == lkffi::KIND_AUDIO   ? TrackKind::Audio
           : kind == lkffi::KIND_VIDEO ? TrackKind::Video
                                       : TrackKind::Unknown;
}

TrackSource sourceOf(int source) {
    return source >= 0 && source <= static_cast<int>(TrackSource::ScreenShareAudio)
               ? static_cast<TrackSource>(source)
               : TrackSource::Unknown;
}

DisconnectReason reasonOf(int reason) {
    return reason >= 0 && reason <= static_cast<int>(DisconnectReason::RoomClosed)
               ? static_cast<DisconnectReason>(reason)
               : DisconnectReason::Unknown;
}

std::shared_ptr<TrackPublication> publicationOf(const lkffi::TrackPublicationInfo& info) {
    return std::make_shared<TrackPublication>(info.sid(), info.name(), kindOf(info.kind()),
                                              sourceOf(info.source()), info.muted());
}

std::shared_ptr<RemoteParticipant> remoteOf(const lkffi::ParticipantInfo& info) {
    return std::make_shared<RemoteParticipant>(info.identity(), info.name(), info.metadata());
}

bool isMicrophone(const TrackPublication& publication) {
    return publication.kind() == static_cast<int>(TrackKind::Audio) &&
           publication.source() == static_cast<int>(TrackSource::Microphone);
}

} // namespace

// ---- the microphone's capture tap ----

// Hands each captured frame to the library. The library may read the samples after the request
// returns, so the frame itself is kept until its answer comes; at most a bounded number wait.
class MicTap final : public AudioSource::Tap {
public:
    MicTap(std::shared_ptr<Client> client, std::uint64_t sourceHandle)
        : m_client(std::move(client)), m_sourceHandle(sourceHandle) {}

    void capture(AudioFrame frame, int timeoutMs) override {
        if (frame.samples().empty())
            return; // nothing to send, and the library must never see a null buffer
        std::shared_lock lock(m_mutex);
        if (m_closed)
            throw std::runtime_error("the microphone is unpublished");
        if (m_inFlight->load() >= kMaxCapturesInFlight)
            throw std::runtime_error("LiveKit isn't taking frames");
        auto held = std::make_shared<InFlight>(std::move(frame), m_inFlight);
        const auto asyncId = m_client->nextAsyncId();
        auto pending = m_client->expect(asyncId);
        pending->keep(held);

        thread_local lkffi::FfiRequest request;
        auto* capture = request.mutable_capture_audio_frame();
        capture->set_source_handle(m_sourceHandle);
        capture->set_request_async_id(asyncId);
        auto* buffer = capture->mutable_buffer();
        buffer->set_data_ptr(
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(held->frame.data())));
        buffer->set_num_channels(static_cast<std::uint32_t>(held->frame.numChannels()));
        buffer->set_sample_rate(static_cast<std::uint32_t>(held->frame.sampleRate()));
        buffer->set_samples_per_channel(static_cast<std::uint32_t>(held->frame.samplesPerChannel()));
        held.reset();

        thread_local lkffi::FfiResponse response;
        std::string error;
        if (!m_client->call(request, &response, &error)) {
            m_client->forget(asyncId);
            throw std::runtime_error(error);
        }
        lock.unlock();
        // A frame whose answer is late is still on its way; it is let go when the answer comes.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        if (const auto* answer = pending->wait(deadline); answer && answer->capture_audio_frame().has_error())
            throw std::runtime_error(answer->capture_audio_frame().error());
    }

    /// No capture reaches the library after this returns (one in its request is waited for).
    void close() {
        std::unique_lock lock(m_mutex);
        m_closed = true;
    }

private:
    struct InFlight {
        InFlight(AudioFrame taken, std::shared_ptr<std::atomic<int>> counter)
            : frame(std::move(taken)), count(std::move(counter)) {
            count->fetch_add(1);
        }
        ~InFlight() { count->fetch_sub(1); }
        AudioFrame frame;
        std::shared_ptr<std::atomic<int>> count;
    };

    const std::shared_ptr<Client> m_client;
    const std::uint64_t m_sourceHandle;
    std::shared_mutex m_mutex;
    bool m_closed = false;
    std::shared_ptr<std::atomic<int>> m_inFlight = std::make_shared<std::atomic<int>>(0);
};

// ---- the room ----

std::shared_ptr<Session> Session::create(std::shared_ptr<Client> client, std::shared_ptr<EventSink> sink,
                                         const lkffi::ConnectCallback_Result& joined,
                                         std::chrono::milliseconds requestTimeout,
                                         std::vector<std::string> secrets) {
    auto session = std::make_shared<Session>(client, std::move(sink), requestTimeout, std::move(secrets));
    session->adopt(joined);
    client->addRoom(joined.room().handle().id(), session);
    return session;
}

Session::Session(std::shared_ptr<Client> client, std::shared_ptr<EventSink> sink,
                 std::chrono::milliseconds requestTimeout, std::vector<std::string> secrets)
    : m_client(std::move(client)), m_sink(std::move(sink)), m_requestTimeout(requestTimeout),
      m_secrets(std::move(secrets)) {}

Session::~Session() {
    leave(DisconnectReason::ClientInitiated);
}

void Session::adopt(const lkffi::ConnectCallback_Result& joined) {
    std::lock_guard lock(m_mutex);
    m_roomHandle = joined.room().handle().id();
    m_localHandle = joined.local_participant().handle().id();
    const auto& me = joined.local_participant().info();
    m_local = std::make_shared<LocalParticipant>(me.identity(), me.name(), weak_from_this());
    m_local->setMetadata(me.metadata());
    for (const auto& present : joined.participants()) {
        auto participant = remoteOf(present.participant().info());
        m_client->drop(present.participant().handle().id());
        for (const auto& owned : present.publications()) {
            participant->addPublication(publicationOf(owned.info()));
            m_client->drop(owned.handle().id());
        }
        m_remotes.push_back(std::move(participant));
    }
}

std::shared_ptr<LocalParticipant> Session::local() {
    std::lock_guard lock(m_mutex);
    return m_left ? nullptr : m_local;
}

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
        m_ready = true;
        room = m_roomHandle;
    }
    lkffi::FfiRequest request;
    request.mutable_ready_for_room_event()->set_room_handle(room);
    lkffi::FfiResponse response;
    std::string error;
    if (!m_client->call(request, &response, &error))
        spdlog::warn("hangout: LiveKit didn't take the room's listener: {}", error);
}

std::shared_ptr<Pending> Session::send(const lkffi::FfiRequest& request, std::uint64_t asyncId,
                                       std::string* error) {
    auto pending = m_client->expect(asyncId);
    lkffi::FfiResponse response;
    if (!m_client->call(request, &response, error)) {
        m_client->forget(asyncId);
        return nullptr;
    }
    return pending;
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
    std::uint64_t room = 0;
    std::uint64_t localHandle = 0;
    std::vector<RemoteTrack> remote;
    std::vector<LocalTrack> mine;
    bool needReady = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        m_left = true;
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
    m_client->removeRoom(room);
    for (auto& track : mine) {
        track.tap->close();
        track.source->setTap(nullptr);
        if (auto audio = track.track.lock())
            audio->bindPublication(nullptr, nullptr);
    }
    if (needReady) {
        lkffi::FfiRequest ready;
        ready.mutable_ready_for_room_event()->set_room_handle(room);
        m_client->call(ready, nullptr, nullptr);
    }
    const auto asyncId = m_client->nextAsyncId();
    lkffi::FfiRequest request;
    auto* disconnect = request.mutable_disconnect();
    disconnect->set_room_handle(room);
    disconnect->set_request_async_id(asyncId);
    disconnect->set_reason(static_cast<lkffi::DisconnectReason>(static_cast<int>(reason)));
    std::string error;
    if (auto pending = send(request, asyncId, &error)) {
        if (!pending->wait(std::chrono::steady_clock::now() + m_requestTimeout))
            spdlog::warn("hangout: LiveKit didn't confirm leaving the room in time");
    } else {
        spdlog::warn("hangout: LiveKit didn't take the leave: {}", error);
    }
    for (const auto& track : remote)
        release(track);
    for (auto& track : mine)
        release(track);
    m_client->drop(localHandle);
    m_client->drop(room);
    for (const auto& secret : m_secrets)
        m_client->removeSecret(secret);
}

void Session::release(const RemoteTrack& track) {
    if (track.streamHandle)
        m_client->removeStream(track.streamHandle);
    if (track.feed)
        track.feed->end();
    m_client->drop(track.streamHandle);
    m_client->drop(track.trackHandle);
}

void Session::release(LocalTrack& track) {
    m_client->drop(track.publicationHandle);
    m_client->drop(track.trackHandle);
    m_client->drop(track.sourceHandle);
    track.publicationHandle = track.trackHandle = track.sourceHandle = 0;
}

// ---- our microphone ----

std::shared_ptr<TrackPublication> Session::publish(const std::shared_ptr<Track>& track,
                                                   const TrackPublishOptions& options) {
    auto audio = std::dynamic_pointer_cast<LocalAudioTrack>(track);
    if (!audio || !audio->source())
        throw std::runtime_error("only a local audio track can be published");
    std::uint64_t localHandle = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            throw std::runtime_error("the room was left");
        localHandle = m_localHandle;
    }
    const auto& source = audio->source();
    std::string error;

    LocalTrack mine;
    mine.source = source;
    mine.track = audio;
    {
        lkffi::FfiRequest request;
        auto* newSource = request.mutable_new_audio_source();
        newSource->set_type(lkffi::AUDIO_SOURCE_NATIVE);
        // Echo cancellation and the rest happen before the room, in the send chain.
        auto* processing = newSource->mutable_options();
        processing->set_echo_cancellation(false);
        processing->set_noise_suppression(false);
        processing->set_auto_gain_control(false);
        newSource->set_sample_rate(static_cast<std::uint32_t>(source->sampleRate()));
        newSource->set_num_channels(static_cast<std::uint32_t>(source->numChannels()));
        // The library takes whole 10 ms steps only; 0 hands every frame straight on.
        newSource->set_queue_size_ms(static_cast<std::uint32_t>(source->queueSize() / 10 * 10));
        lkffi::FfiResponse response;
        if (!m_client->call(request, &response, &error))
            throw std::runtime_error("no audio source: " + error);
        mine.sourceHandle = response.new_audio_source().source().handle().id();
    }
    {
        lkffi::FfiRequest request;
        auto* create = request.mutable_create_audio_track();
        create->set_name(audio->name());
        create->set_source_handle(mine.sourceHandle);
        lkffi::FfiResponse response;
        if (!m_client->call(request, &response, &error)) {
            release(mine);
            throw std::runtime_error("no audio track: " + error);
        }
        mine.trackHandle = response.create_audio_track().track().handle().id();
    }

    const auto asyncId = m_client->nextAsyncId();
    lkffi::FfiRequest request;
    auto* publishing = request.mutable_publish_track();
    publishing->set_local_participant_handle(localHandle);
    publishing->set_track_handle(mine.trackHandle);
    publishing->set_request_async_id(asyncId);
    auto* chosen = publishing->mutable_options();
    if (options.audioEncoding)
        chosen->mutable_audio_encoding()->set_max_bitrate(
            static_cast<std::uint64_t>(std::max(0, options.audioEncoding->maxBitrate)));
    if (options.dtx)
        chosen->set_dtx(*options.dtx);
    if (options.red)
        chosen->set_red(*options.red);
    if (options.simulcast)
        chosen->set_simulcast(*options.simulcast);
    if (options.source)
        chosen->set_source(static_cast<lkffi::TrackSource>(static_cast<int>(*options.source)));
    // Stereo has no option here: the library sends what the two-channel source gives it.

    auto pending = send(request, asyncId, &error);
    if (!pending) {
        release(mine);
        throw std::runtime_error("not published: " + error);
    }
    // A publication that comes after we gave up is taken back at once.
    std::weak_ptr<Session> weak = weak_from_this();
    auto client = m_client;
    const auto* answer = pending->wait(std::chrono::steady_clock::now() + m_requestTimeout,
                                       [client, weak, localHandle](const lkffi::FfiEvent& late) {
                                           if (!late.publish_track().has_publication())
                                               return;
                                           const auto& owned = late.publish_track().publication();
                                           if (auto self = weak.lock(); self && self->local()) {
                                               lkffi::FfiRequest undo;
                                               auto* unpublish = undo.mutable_unpublish_track();
                                               unpublish->set_local_participant_handle(localHandle);
                                               unpublish->set_track_sid(owned.info().sid());
                                               unpublish->set_stop_on_unpublish(true);
                                               unpublish->set_request_async_id(client->nextAsyncId());
                                               client->call(undo, nullptr, nullptr);
                                           }
                                           client->drop(owned.handle().id());
                                       });
    if (!answer) {
        release(mine);
        throw std::runtime_error("LiveKit didn't publish the microphone in time");
    }
    if (!answer->publish_track().has_publication()) {
        release(mine);
        throw std::runtime_error(m_client->scrub(answer->publish_track().error()));
    }
    const auto& owned = answer->publish_track().publication();
    mine.publicationHandle = owned.handle().id();
    mine.currentSid = owned.info().sid();
    auto publication = std::make_shared<TrackPublication>(
        owned.info().sid(), owned.info().name().empty() ? audio->name() : owned.info().name(),
        TrackKind::Audio, options.source.value_or(sourceOf(owned.info().source())), audio->muted());
    mine.publication = publication;
    mine.tap = std::make_shared<MicTap>(m_client, mine.sourceHandle);
    {
        std::lock_guard lock(m_mutex);
        if (m_left) {
            release(mine);
            throw std::runtime_error("the room was left");
        }
        m_localTracks[publication->sid()] = mine;
    }
    source->setTap(mine.tap);
    audio->bindPublication(publication, [weak, sid = publication->sid()](bool muted) {
        auto self = weak.lock();
        if (!self)
            throw std::runtime_error("the room is gone");
        self->muteLocal(sid, muted);
    });
    if (audio->muted())
        muteLocal(publication->sid(), true);
    return publication;
}

void Session::muteLocal(const std::string& sid, bool muted) {
    std::uint64_t trackHandle = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_localTracks.find(sid);
        if (m_left || it == m_localTracks.end())
            throw std::runtime_error("the track isn't published");
        trackHandle = it->second.trackHandle;
    }
    lkffi::FfiRequest request;
    auto* mute = request.mutable_local_track_mute();
    mute->set_track_handle(trackHandle);
    mute->set_mute(muted);
    lkffi::FfiResponse response;
    std::string error;
    if (!m_client->call(request, &response, &error))
        throw std::runtime_error(error);
}

void Session::unpublish(const std::string& sid) {
    LocalTrack mine;
    std::uint64_t localHandle = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_localTracks.find(sid);
        if (m_left || it == m_localTracks.end())
            throw std::runtime_error("no such track");
        mine = std::move(it->second);
        m_localTracks.erase(it);
        localHandle = m_localHandle;
    }
    mine.tap->close();
    mine.source->setTap(nullptr);
    if (auto audio = mine.track.lock())
        audio->bindPublication(nullptr, nullptr);

    const auto asyncId = m_client->nextAsyncId();
    lkffi::FfiRequest request;
    auto* unpublishing = request.mutable_unpublish_track();
    unpublishing->set_local_participant_handle(localHandle);
    unpublishing->set_track_sid(mine.currentSid);
    unpublishing->set_stop_on_unpublish(true);
    unpublishing->set_request_async_id(asyncId);
    std::string failure;
    if (auto pending = send(request, asyncId, &failure)) {
        if (const auto* answer = pending->wait(std::chrono::steady_clock::now() + m_requestTimeout); !answer)
            failure = "LiveKit didn't confirm it in time";
        else if (answer->unpublish_track().has_error())
            failure = answer->unpublish_track().error();
    }
    release(mine);
    if (!failure.empty())
        throw std::runtime_error(failure);
}

// ---- the room's events ----

std::shared_ptr<RemoteParticipant> Session::remoteLocked(const std::string& identity) const {
    for (const auto& participant : m_remotes)
        if (participant->identity() == identity)
            return participant;
    return nullptr;
}

std::shared_ptr<Participant> Session::participantLocked(const std::string& identity) const {
    if (m_local && m_local->identity() == identity)
        return m_local;
    return remoteLocked(identity);
}

void Session::onRoomEvent(const lkffi::RoomEvent& event) {
    using Event = lkffi::RoomEvent;
    switch (event.message_case()) {
    case Event::kParticipantConnected:
        participantConnected(event);
        break;
    case Event::kParticipantDisconnected:
        participantDisconnected(event);
        break;
    case Event::kTrackPublished:
        trackPublished(event);
        break;
    case Event::kTrackUnpublished:
        trackUnpublished(event);
        break;
    case Event::kTrackSubscribed:
        trackSubscribed(event);
        break;
    case Event::kTrackUnsubscribed:
        trackUnsubscribed(event);
        break;
    case Event::kTrackMuted:
        trackMuted(event.track_muted().participant_identity(), event.track_muted().track_sid(), true);
        break;
    case Event::kTrackUnmuted:
        trackMuted(event.track_unmuted().participant_identity(), event.track_unmuted().track_sid(), false);
        break;
    case Event::kActiveSpeakersChanged:
        activeSpeakers(event);
        break;
    case Event::kParticipantMetadataChanged:
        metadataChanged(event);
        break;
    case Event::kParticipantNameChanged:
        nameChanged(event);
        break;
    case Event::kDisconnected: {
        const DisconnectedEvent ended{reasonOf(event.disconnected().reason())};
        m_sink->deliver([&](Room& room, RoomDelegate& delegate) { delegate.onDisconnected(room, ended); });
        break;
    }
    case Event::kReconnecting:
        m_sink->deliver(
            [](Room& room, RoomDelegate& delegate) { delegate.onReconnecting(room, ReconnectingEvent{}); });
        break;
    case Event::kReconnected:
        m_sink->deliver(
            [](Room& room, RoomDelegate& delegate) { delegate.onReconnected(room, ReconnectedEvent{}); });
        break;
    case Event::kLocalTrackRepublished:
        localTrackRepublished(event);
        break;
    default:
        break;
    }
}

void Session::participantConnected(const lkffi::RoomEvent& event) {
    const auto& owned = event.participant_connected().info();
    m_client->drop(owned.handle().id());
    auto participant = remoteOf(owned.info());
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        // One identity is in a room once; a newer arrival replaces what was kept of it.
        std::erase_if(m_remotes,
                      [&](const auto& other) { return other->identity() == participant->identity(); });
        m_remotes.push_back(participant);
    }
    m_sink->deliver([&](Room& room, RoomDelegate& delegate) {
        delegate.onParticipantConnected(room, ParticipantConnectedEvent{participant.get()});
    });
}

void Session::participantDisconnected(const lkffi::RoomEvent& event) {
    const auto& gone = event.participant_disconnected();
    std::shared_ptr<RemoteParticipant> participant;
    std::vector<RemoteTrack> tracks;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        participant = remoteLocked(gone.participant_identity());
        std::erase(m_remotes, participant);
        for (auto it = m_remoteTracks.begin(); it != m_remoteTracks.end();) {
            if (it->second.identity == gone.participant_identity()) {
                tracks.push_back(std::move(it->second));
                it = m_remoteTracks.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (participant)
        m_sink->deliver([&](Room& room, RoomDelegate& delegate) {
            delegate.onParticipantDisconnected(
                room, ParticipantDisconnectedEvent{participant.get(), reasonOf(gone.disconnect_reason())});
        });
    for (const auto& track : tracks)
        release(track);
}

void Session::trackPublished(const lkffi::RoomEvent& event) {
    const auto& published = event.track_published();
    m_client->drop(published.publication().handle().id());
    auto publication = publicationOf(published.publication().info());
    std::shared_ptr<RemoteParticipant> participant;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        participant = remoteLocked(published.participant_identity());
        if (!participant)
            return;
        participant->addPublication(publication);
    }
    m_sink->deliver([&](Room& room, RoomDelegate& delegate) {
        delegate.onTrackPublished(room, TrackPublishedEvent{publication, participant.get()});
    });
}

void Session::trackUnpublished(const lkffi::RoomEvent& event) {
    const auto& unpublished = event.track_unpublished();
    std::shared_ptr<RemoteParticipant> participant;
    std::shared_ptr<TrackPublication> publication;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        participant = remoteLocked(unpublished.participant_identity());
        if (!participant)
            return;
        const auto publications = participant->trackPublications();
        const auto it = publications.find(unpublished.publication_sid());
        if (it == publications.end())
            return;
        publication = it->second;
        participant->removePublication(unpublished.publication_sid());
    }
    m_sink->deliver([&](Room& room, RoomDelegate& delegate) {
        delegate.onTrackUnpublished(room, TrackUnpublishedEvent{publication, participant.get()});
    });
}

void Session::trackSubscribed(const lkffi::RoomEvent& event) {
    const auto& subscribed = event.track_subscribed();
    const auto& info = subscribed.track().info();
    RemoteTrack entry;
    entry.identity = subscribed.participant_identity();
    entry.trackHandle = subscribed.track().handle().id();
    std::shared_ptr<RemoteParticipant> participant;
    std::shared_ptr<TrackPublication> publication;
    {
        std::lock_guard lock(m_mutex);
        if (!m_left) {
            participant = remoteLocked(entry.identity);
            if (participant) {
                const auto publications = participant->trackPublications();
                const auto it = publications.find(info.sid());
                if (it != publications.end())
                    publication = it->second;
            }
        }
    }
    if (!participant) {
        release(entry);
        return;
    }
    // Only a microphone is read; its frames go into the track's feed, on the library's threads.
    if (publication && isMicrophone(*publication)) {
        lkffi::FfiRequest request;
        auto* open = request.mutable_new_audio_stream();
        open->set_track_handle(entry.trackHandle);
        open->set_type(lkffi::AUDIO_STREAM_NATIVE);
        open->set_sample_rate(kStreamRate);
        open->set_num_channels(kStreamChannels);
        lkffi::FfiResponse response;
        std::string error;
        if (m_client->call(request, &response, &error)) {
            entry.streamHandle = response.new_audio_stream().stream().handle().id();
            entry.feed = std::make_shared<FrameFeed>();
            m_client->addStream(entry.streamHandle, entry.feed);
        } else {
            spdlog::warn("hangout: couldn't open the voice of {}: {}", entry.identity, error);
        }
    }
    entry.track = std::make_shared<Track>(info.name(), kindOf(info.kind()), entry.feed);
    std::optional<RemoteTrack> replaced;
    bool left = false;
    {
        std::lock_guard lock(m_mutex);
        left = m_left;
        if (!left) {
            if (const auto it = m_remoteTracks.find(info.sid()); it != m_remoteTracks.end())
                replaced = std::move(it->second);
            m_remoteTracks[info.sid()] = entry;
        }
    }
    if (replaced)
        release(*replaced);
    if (left) {
        release(entry);
        return;
    }
    if (!publication)
        return;
    m_sink->deliver([&](Room& room, RoomDelegate& delegate) {
        delegate.onTrackSubscribed(room, TrackSubscribedEvent{entry.track, publication, participant.get()});
    });
}

void Session::trackUnsubscribed(const lkffi::RoomEvent& event) {
    const auto& unsubscribed = event.track_unsubscribed();
    RemoteTrack entry;
    std::shared_ptr<RemoteParticipant> participant;
    std::shared_ptr<TrackPublication> publication;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        const auto it = m_remoteTracks.find(unsubscribed.track_sid());
        if (it == m_remoteTracks.end())
            return;
        entry = std::move(it->second);
        m_remoteTracks.erase(it);
        participant = remoteLocked(unsubscribed.participant_identity());
        if (participant) {
            const auto publications = participant->trackPublications();
            const auto found = publications.find(unsubscribed.track_sid());
            if (found != publications.end())
                publication = found->second;
        }
    }
    if (participant && publication)
        m_sink->deliver([&](Room& room, RoomDelegate& delegate) {
            delegate.onTrackUnsubscribed(room,
                                         TrackUnsubscribedEvent{entry.track, publication, participant.get()});
        });
    release(entry);
}

void Session::trackMuted(const std::string& identity, const std::string& sid, bool muted) {
    std::shared_ptr<Participant> participant;
    std::shared_ptr<TrackPublication> publication;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        participant = participantLocked(identity);
        if (participant == m_local) {
            for (const auto& [first, mine] : m_localTracks)
                if (mine.currentSid == sid)
                    publication = mine.publication;
        } else if (auto remote = std::dynamic_pointer_cast<RemoteParticipant>(participant)) {
            const auto publications = remote->trackPublications();
            const auto it = publications.find(sid);
            if (it != publications.end())
                publication = it->second;
        }
    }
    if (!participant || !publication)
        return;
    publication->setMuted(muted);
    m_sink->deliver([&](Room& room, RoomDelegate& delegate) {
        if (muted)
            delegate.onTrackMuted(room, TrackMutedEvent{participant.get(), publication});
        else
            delegate.onTrackUnmuted(room, TrackUnmutedEvent{participant.get(), publication});
    });
}

void Session::activeSpeakers(const lkffi::RoomEvent& event) {
    std::vector<std::shared_ptr<Participant>> speakers;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        for (const auto& identity : event.active_speakers_changed().participant_identities())
            if (auto participant = participantLocked(identity))
                speakers.push_back(std::move(participant));
    }
    ActiveSpeakersChangedEvent changed;
    for (const auto& speaker : speakers)
        changed.speakers.push_back(speaker.get());
    m_sink->deliver(
        [&](Room& room, RoomDelegate& delegate) { delegate.onActiveSpeakersChanged(room, changed); });
}

void Session::metadataChanged(const lkffi::RoomEvent& event) {
    const auto& changed = event.participant_metadata_changed();
    std::shared_ptr<Participant> participant;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        participant = participantLocked(changed.participant_identity());
    }
    if (!participant)
        return;
    const auto old = participant->metadata();
    participant->setMetadata(changed.metadata());
    m_sink->deliver([&](Room& room, RoomDelegate& delegate) {
        delegate.onParticipantMetadataChanged(
            room, ParticipantMetadataChangedEvent{participant.get(), old, changed.metadata()});
    });
}

void Session::nameChanged(const lkffi::RoomEvent& event) {
    const auto& changed = event.participant_name_changed();
    std::shared_ptr<Participant> participant;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        participant = participantLocked(changed.participant_identity());
    }
    if (!participant)
        return;
    participant->setName(changed.name());
    m_sink->deliver([&](Room& room, RoomDelegate& delegate) {
        delegate.onParticipantNameChanged(room,
                                          ParticipantNameChangedEvent{participant.get(), changed.name()});
    });
}

// After a full reconnect the library publishes our microphone again under a new id, on the
// publication handle we hold; a handle it had to make anew is not ours to keep.
void Session::localTrackRepublished(const lkffi::RoomEvent& event) {
    const auto& republished = event.local_track_republished();
    std::uint64_t surplus = republished.publication_handle();
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        for (auto& [first, mine] : m_localTracks)
            if (mine.currentSid == republished.previous_sid()) {
                mine.currentSid = republished.info().sid();
                if (mine.publicationHandle == surplus)
                    surplus = 0;
            }
    }
    m_client->drop(surplus);
}

} // namespace sonvela::rtc::livekit
