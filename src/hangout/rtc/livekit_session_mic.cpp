// The session's own microphone: publishing it, muting it and taking it back.
#include "hangout/rtc/livekit_session.h"

#include "hangout/rtc/audio_source.h"
#include "hangout/rtc/livekit_mic_tap.h"
#include "hangout/rtc/livekit_values.h"
#include "hangout/rtc/room.h"

#include "livekit_ffi.pb.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

namespace sonvela::rtc::livekit {
namespace {

// How long a publish waits for a right to publish that is on its way.
constexpr std::chrono::milliseconds kPermissionGrace{150};

} // namespace

std::shared_ptr<TrackPublication> Session::publish(const std::shared_ptr<Track>& track,
                                                   const TrackPublishOptions& options) {
    auto audio = std::dynamic_pointer_cast<LocalAudioTrack>(track);
    if (!audio || !audio->source())
        throw std::runtime_error("only a local audio track can be published");
    std::uint64_t localHandle = 0;
    {
        std::unique_lock lock(m_mutex);
        if (m_left)
            throw std::runtime_error("the room was left");
        // The library would wait for the server's answer to a publish it has no right to, which
        // never comes; its own word on our rights is the refusal. A move to the stage may reach
        // us a moment before the right does, so that moment is waited for; a right that comes
        // later still is told to the delegate, and the room publishes then.
        if (!m_canPublish) {
            spdlog::info("hangout: the microphone waits a moment for the right to publish");
            m_permissionChanged.wait_for(lock, kPermissionGrace, [this] { return m_canPublish || m_left; });
        }
        if (m_left)
            throw std::runtime_error("the room was left");
        if (!m_canPublish)
            throw NoRightToPublish("this hangout doesn't let you speak right now");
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
        if (!call(request, &response, &error))
            throw std::runtime_error("no audio source: " + error);
        mine.sourceHandle = response.new_audio_source().source().handle().id();
    }
    {
        lkffi::FfiRequest request;
        auto* create = request.mutable_create_audio_track();
        create->set_name(audio->name());
        create->set_source_handle(mine.sourceHandle);
        lkffi::FfiResponse response;
        if (!call(request, &response, &error)) {
            release(mine);
            throw std::runtime_error("no audio track: " + error);
        }
        mine.trackHandle = response.create_audio_track().track().handle().id();
    }
    // A track muted before its publish goes out muted. Muted just after instead, the library's two
    // words to the server can change places, and the server keeps what came last.
    const bool publishedMuted = audio->muted();
    if (publishedMuted) {
        lkffi::FfiRequest request;
        auto* mute = request.mutable_local_track_mute();
        mute->set_track_handle(mine.trackHandle);
        mute->set_mute(true);
        if (!call(request, nullptr, &error)) {
            release(mine);
            throw std::runtime_error("no muted track: " + error);
        }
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
                                       [client, weak, localHandle, run = m_run](const lkffi::FfiEvent& late) {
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
                                               client->call(undo, nullptr, nullptr, run);
                                           }
                                           client->drop(owned.handle().id(), run);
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
    mine.tap = std::make_shared<MicTap>(m_client, mine.sourceHandle, m_run);
    mine.tap->setMuted(publishedMuted);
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
    // A mute asked for while the publish was on its way.
    if (audio->muted() != publishedMuted)
        muteLocal(publication->sid(), audio->muted());
    return publication;
}

void Session::muteLocal(const std::string& sid, bool muted) {
    std::uint64_t trackHandle = 0;
    std::shared_ptr<MicTap> tap;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_localTracks.find(sid);
        if (m_left || it == m_localTracks.end())
            throw std::runtime_error("the track isn't published");
        trackHandle = it->second.trackHandle;
        tap = it->second.tap;
    }
    // The tap turns first: a mute keeps the next frame out of the library already, and what the
    // member says right after an unmute goes, rather than wait for the library's word on it.
    if (tap)
        tap->setMuted(muted);
    lkffi::FfiRequest request;
    auto* mute = request.mutable_local_track_mute();
    mute->set_track_handle(trackHandle);
    mute->set_mute(muted);
    lkffi::FfiResponse response;
    std::string error;
    if (!call(request, &response, &error)) {
        if (tap)
            tap->setMuted(!muted);
        throw std::runtime_error(error);
    }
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

} // namespace sonvela::rtc::livekit
