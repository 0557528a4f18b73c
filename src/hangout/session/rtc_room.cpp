#include "hangout/session/rtc_room.h"

#include "core/executor.h"
#include "core/named_thread.h"
#include "hangout/rtc/audio_source.h"
#include "hangout/rtc/audio_stream.h"
#include "hangout/rtc/frame_converter.h"
#include "hangout/rtc/process.h"
#include "hangout/rtc/room.h"
#include "hangout/voice.h"
#include "text/hangout_text.h"

#include <spdlog/spdlog.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <mutex>

namespace sonvela::hangout {
namespace {

std::atomic<int> g_roomsClosing{0};
std::atomic<bool> g_sdkStarted{false};
std::once_flag g_sdkOnce;

constexpr int kMicRate = 48000;
// Ten seconds of frames with sound at 48 kHz before a stream that never differed is called mono.
constexpr std::uint64_t kMonoProofFrames = 480000;

bool isMicPublication(const rtc::TrackPublication& publication) {
    return publication.kind() == static_cast<int>(rtc::TrackKind::Audio) &&
           publication.source() == static_cast<int>(rtc::TrackSource::Microphone);
}

RtcPerson personOf(const rtc::RemoteParticipant& participant) {
    RtcPerson person{participant.identity(), participant.name(), participant.metadata(), false, true};
    for (const auto& [sid, publication] : participant.trackPublications()) {
        if (publication && isMicPublication(*publication)) {
            person.hasMic = true;
            person.micMuted = publication->muted();
        }
    }
    return person;
}

// Logs once per reader whether the far end sends two different channels or one copied twice.
struct LayoutProbe {
    bool done = false;
    std::uint64_t soundFrames = 0;

    void look(const std::string& identity, const float* samples, std::size_t frames, std::size_t channels) {
        if (done || channels != 2)
            return;
        for (std::size_t i = 0; i < frames; ++i) {
            const float left = samples[i * 2];
            const float right = samples[i * 2 + 1];
            if (std::fabs(left - right) > 0.001f) {
                spdlog::info("hangout: {} sends {}", identity, "stereo");
                done = true;
                return;
            }
            if (std::fabs(left) > 0.001f)
                ++soundFrames;
        }
        if (soundFrames >= kMonoProofFrames) {
            spdlog::info("hangout: {} sends {}", identity, "mono, as far as 10 s of sound show");
            done = true;
        }
    }
};

// One remote voice's frames into its stage voice, on the library's thread that delivers them: no
// thread of ours and no wake-up per frame. Frames of one voice come one after another.
class VoiceReader {
public:
    VoiceReader(std::shared_ptr<Voice> voice, std::string identity)
        : m_voice(std::move(voice)), m_identity(std::move(identity)) {}

    void take(const rtc::AudioFrameView& frame) {
        if (m_failed)
            return;
        try {
            const auto& out = m_converter.convert(frame);
            if (m_converter.frames == 0)
                return;
            m_voice->push(out.data(), static_cast<uint32_t>(m_converter.frames),
                          static_cast<uint32_t>(m_converter.channels));
            m_probe.look(m_identity, out.data(), m_converter.frames, m_converter.channels);
        } catch (const std::exception& e) {
            // This voice goes quiet; the room and the other voices carry on.
            m_failed = true;
            spdlog::warn("hangout: the voice of {} stopped: {}", m_identity, e.what());
        }
    }

private:
    const std::shared_ptr<Voice> m_voice;
    const std::string m_identity;
    FrameConverter m_converter;
    LayoutProbe m_probe;
    bool m_failed = false;
};

// The text of whatever a command let out, for its log line.
std::string failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown failure";
    }
}

void forwardLog(rtc::LogLevel level, const std::string& target, const std::string& message) {
    if (static_cast<int>(level) < 4)
        spdlog::warn("livekit {}: {}", target, message);
    else
        spdlog::error("livekit {}: {}", target, message);
}

} // namespace

RoomEnd roomEndOf(rtc::DisconnectReason reason) {
    switch (reason) {
    case rtc::DisconnectReason::DuplicateIdentity:
        return RoomEnd::JoinedElsewhere;
    case rtc::DisconnectReason::ParticipantRemoved:
        return RoomEnd::Kicked;
    case rtc::DisconnectReason::RoomDeleted:
    case rtc::DisconnectReason::RoomClosed:
        return RoomEnd::HangoutEnded;
    default:
        return RoomEnd::ConnectionLost;
    }
}

struct VoiceLink {
    std::shared_ptr<rtc::AudioStream> stream;
};

struct RtcRoom::State : rtc::RoomDelegate, std::enable_shared_from_this<RtcRoom::State> {
    State(Executor& executor, Callbacks callbacks, std::shared_ptr<rtc::Backend> backend)
        : executor(executor), callbacks(std::move(callbacks)), backend(std::move(backend)) {}

    Executor& executor;
    const Callbacks callbacks;
    const std::shared_ptr<rtc::Backend> backend;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::atomic<std::chrono::steady_clock::time_point> lastMicSoundAt{};
    std::mutex queueMutex;
    std::condition_variable queueReady;
    std::deque<std::function<void()>> commands;
    bool stopping = false;
    NamedThread worker;
    std::promise<void> workerDone;
    std::unique_ptr<rtc::Room> room;
    std::atomic<bool> closing{false};
    std::shared_ptr<rtc::LocalAudioTrack> micTrack;
    std::mutex micMutex;
    std::shared_ptr<rtc::AudioSource> micSource;
    std::atomic<bool> micPublished{false};
    /// Publish and unpublish asks so far: a publish's failure is told only while no later ask
    /// has superseded it.
    std::atomic<std::uint64_t> micPublishAsks{0};
    /// Worker only: the last ask was a publish, and it waits for the right to publish until the
    /// deadline.
    bool micWaitsForRight = false;
    std::chrono::milliseconds rightWait{5000};
    std::chrono::steady_clock::time_point rightDeadline;
    std::uint64_t rightAsk = 0;
    std::string rightRefusal;
    /// Worker only: the published microphone waits for its first listener until the check's time,
    /// and the ask whose publish was already made again (once is enough).
    bool micWaitsForListener = false;
    std::chrono::milliseconds heardWait{10000};
    std::chrono::steady_clock::time_point listenerCheckAt;
    std::uint64_t republishedAsk = 0;
    /// When the pump first and last handed the published microphone a chunk, and when someone last
    /// came in.
    std::atomic<std::chrono::steady_clock::time_point> micSendingSince{};
    std::atomic<std::chrono::steady_clock::time_point> micLastChunkAt{};
    std::atomic<std::chrono::steady_clock::time_point> lastArrivalAt{};
    /// Worker only: other participants' microphones published and not yet received, by their
    /// publication, and since when (or since the room last came back from reconnecting).
    struct Unheard {
        std::string identity;
        std::chrono::steady_clock::time_point since;
    };
    std::map<std::string, Unheard> unheard;
    bool roomReconnecting = false;
    /// The microphone's mute as last asked for (1 muted, 0 on), and how many asks there were.
    std::atomic<int> micMuteWanted{0};
    std::atomic<std::uint64_t> micMuteAsks{0};
    std::mutex tracksMutex;
    std::map<std::string, std::shared_ptr<rtc::Track>> tracks;
    std::map<std::string, VoiceLink> voices;

    void workerLoop() {
        std::unique_lock lock(queueMutex);
        for (;;) {
            const auto ready = [this] { return stopping || !commands.empty(); };
            constexpr auto never = std::chrono::steady_clock::time_point::max();
            const auto unheardAt = nextUnheardCheck();
            if (micWaitsForRight || micWaitsForListener || unheardAt != never) {
                const auto deadline = std::min({micWaitsForRight ? rightDeadline : never,
                                                micWaitsForListener ? listenerCheckAt : never, unheardAt});
                if (!queueReady.wait_until(lock, deadline, ready)) {
                    lock.unlock();
                    const auto now = std::chrono::steady_clock::now();
                    if (micWaitsForRight && now >= rightDeadline)
                        giveUpWaitingForRight();
                    if (micWaitsForListener && now >= listenerCheckAt)
                        checkForListener();
                    if (now >= unheardAt)
                        checkUnheard();
                    lock.lock();
                    continue;
                }
            } else {
                queueReady.wait(lock, ready);
            }
            if (commands.empty())
                return;
            auto command = std::move(commands.front());
            commands.pop_front();
            lock.unlock();
            // Each command handles what it expects; anything else it lets out is logged here, so a
            // failing backend costs that one command and never the worker (or the program).
            try {
                command();
            } catch (...) {
                spdlog::error("hangout: a room command failed: {}", failureText(std::current_exception()));
            }
            command = nullptr;
            lock.lock();
        }
    }

    // Posts a task to the UI thread that runs only while the room lives. The task keeps the state
    // for as long as it runs, so a callback that destroys the room (a room end that plans a rejoin)
    // does not pull the callbacks out from under itself.
    void ui(std::function<void()> task) {
        if (!alive->load())
            return;
        executor.postToUi([flag = alive, weak = weak_from_this(), task = std::move(task)] {
            if (!flag->load())
                return;
            const auto keep = weak.lock();
            if (keep)
                task();
        });
    }

    void connectCommand(const std::string& url, const std::string& token,
                        const std::vector<IceServer>& iceServers) {
        bool ok = false;
        std::vector<RtcPerson> present;
        try {
            startSdk();
            // A room still held from an earlier connect goes whole first: its readers would
            // otherwise keep reading streams of a room nobody listens to.
            if (room || !voices.empty() || micTrack)
                close();
            closing.store(false);
            room = std::make_unique<rtc::Room>(backend);
            room->setDelegate(this);
            rtc::RoomOptions options;
            options.autoSubscribe = options.dynacast = options.adaptiveStream = options.singlePeerConnection =
                true;
            if (!iceServers.empty()) {
                rtc::RtcConfig config;
                config.iceTransportType = 2;
                config.continualGatheringPolicy = 0;
                for (const auto& server : iceServers)
                    config.iceServers.push_back({server.url, server.username, server.credential});
                options.rtcConfig = std::move(config);
            }
            ok = room->connect(url, token, options);
            if (ok) {
                for (const auto& weak : room->remoteParticipants())
                    if (auto participant = weak.lock()) {
                        present.push_back(personOf(*participant));
                        for (const auto& [sid, publication] : participant->trackPublications())
                            if (publication && isMicPublication(*publication))
                                awaitVoice(sid, participant->identity());
                    }
            } else {
                spdlog::warn("hangout: LiveKit connect failed");
            }
        } catch (...) {
            // A join that throws is a failed join, told to the session like any other.
            spdlog::warn("hangout: LiveKit connect failed: {}", failureText(std::current_exception()));
            ok = false;
            present.clear();
        }
        if (!ok)
            room.reset(); // leaves a backend session that joined before the failure
        ui([this, ok, present = std::move(present)] {
            for (const auto& person : present)
                if (callbacks.personJoined)
                    callbacks.personJoined(person, true);
            if (callbacks.connected)
                callbacks.connected(ok);
        });
    }

    void closeVoice(const std::string& identity) {
        const auto it = voices.find(identity);
        if (it == voices.end())
            return;
        // Once closed, no frame reaches the voice; one being converted now is waited for.
        it->second.stream->close();
        voices.erase(it);
    }

    void close() {
        closing.store(true);
        micWaitsForRight = false;
        micWaitsForListener = false;
        unheard.clear();
        roomReconnecting = false;
        while (!voices.empty())
            closeVoice(voices.begin()->first);
        {
            std::lock_guard lock(micMutex);
            micSource.reset();
        }
        micPublished.store(false);
        micTrack.reset();
        // The room goes whatever its leave does, so a later connect or the destructor finds it closed.
        try {
            if (room)
                room->disconnect(rtc::DisconnectReason::ClientInitiated);
        } catch (...) {
            spdlog::warn("hangout: leaving the room failed: {}", failureText(std::current_exception()));
        }
        room.reset();
        std::lock_guard lock(tracksMutex);
        tracks.clear();
    }

    // For the commands the room gives itself; like the session's, they run in order on the worker.
    void enqueueOwn(std::function<void()> command) {
        {
            std::lock_guard lock(queueMutex);
            commands.push_back(std::move(command));
        }
        queueReady.notify_one();
    }

    void publishCommand(std::uint64_t ask) {
        // A later publish or unpublish asked since: this one is not what the session wants now.
        if (ask != micPublishAsks.load())
            return;
        micWaitsForRight = false;
        if (!room || micTrack)
            return;
        try {
            auto local = room->localParticipant().lock();
            if (!local)
                return;
            auto source = std::make_shared<rtc::AudioSource>(kMicRate, micChannels(), 0);
            auto track = rtc::LocalAudioTrack::createLocalAudioTrack("microphone", source);
            rtc::TrackPublishOptions options;
            const bool stereo = micChannels() == 2;
            options.audioEncoding = rtc::AudioEncoding{stereo ? 128000 : 96000};
            options.dtx = false;
            options.red = false;
            options.source = rtc::TrackSource::Microphone;
            options.stereo = stereo;
            // The source is reachable before the track shows, so no chunk pushed after the
            // publication appears is dropped; until the publish succeeded the room layer sends
            // none of it, and none of it reads as the member speaking.
            {
                std::lock_guard lock(micMutex);
                micSource = source;
            }
            // Published as it is wanted now, so that no mute has to follow the publish at once.
            if (micMuteWanted.load() == 1)
                track->mute();
            micSendingSince.store({});
            local->publishTrack(track, options);
            micPublished.store(true);
            micTrack = std::move(track);
            micWaitsForListener = true;
            listenerCheckAt = std::chrono::steady_clock::now() + heardWait;
        } catch (const rtc::NoRightToPublish& e) {
            // A move to the stage whose right is still on its way: the publish goes when it comes.
            // One that doesn't come is a refusal after all, told as any other.
            spdlog::info("hangout: the microphone is published once the room lets this member speak");
            {
                std::lock_guard lock(micMutex);
                micSource.reset();
            }
            if (!micWaitsForRight || rightAsk != ask) {
                rightDeadline = std::chrono::steady_clock::now() + rightWait;
                rightAsk = ask;
                rightRefusal = e.what();
            }
            micWaitsForRight = true;
        } catch (const std::exception& e) {
            spdlog::warn("hangout: couldn't publish the microphone: {}", e.what());
            {
                std::lock_guard lock(micMutex);
                micSource.reset();
            }
            ui([this, ask, reason = std::string(e.what())] {
                if (ask == micPublishAsks.load() && callbacks.publishFailed)
                    callbacks.publishFailed(reason);
            });
        }
    }

    void muteCommand(std::uint64_t ask) {
        // An ask overtaken by a later one still waiting leaves it to that one.
        if (!micTrack || ask != micMuteAsks.load())
            return;
        const bool muted = micMuteWanted.load() == 1;
        try {
            if (muted)
                micTrack->mute();
            else
                micTrack->unmute();
        } catch (const std::exception& e) {
            spdlog::warn("hangout: couldn't {} the microphone: {}", muted ? "mute" : "unmute", e.what());
        }
    }

    void giveUpWaitingForRight() {
        if (!micWaitsForRight)
            return;
        micWaitsForRight = false;
        spdlog::warn("hangout: couldn't publish the microphone: no right to publish came within {} ms",
                     rightWait.count());
        ui([this, ask = rightAsk, reason = rightRefusal] {
            if (ask == micPublishAsks.load() && callbacks.publishFailed)
                callbacks.publishFailed(reason);
        });
    }

    // Someone in the room receives a track as soon as the media server has it. A microphone that
    // has sent for a while, with others there a while, and still reaches nobody never got there:
    // it is published again, once per publish asked for, while the member speaks: a muted one, or
    // one alone in the room, is looked at again later.
    void checkForListener() {
        micWaitsForListener = false;
        if (!room || !micTrack || !micTrack->publication())
            return;
        const auto now = std::chrono::steady_clock::now();
        const auto since = micSendingSince.load();
        const bool sendingNow = since != std::chrono::steady_clock::time_point{} &&
                                now - micLastChunkAt.load() < std::chrono::seconds(1);
        if (!sendingNow || room->remoteParticipants().empty()) {
            micWaitsForListener = true;
            listenerCheckAt = now + heardWait;
            return;
        }
        const auto due = std::max(since, lastArrivalAt.load()) + heardWait;
        if (due > now) {
            micWaitsForListener = true;
            listenerCheckAt = due;
            return;
        }
        const auto ask = micPublishAsks.load();
        if (republishedAsk == ask) {
            // Published anew and still unheard: the library's negotiations don't get through.
            spdlog::warn("hangout: still nobody in the room receives the microphone");
            ui([this] {
                if (callbacks.micUnreached)
                    callbacks.micUnreached();
            });
            return;
        }
        republishedAsk = ask;
        spdlog::warn("hangout: nobody in the room received the microphone within {} ms; publishing it again",
                     heardWait.count());
        unpublishCommand();
        publishCommand(ask);
    }

    // Another participant's microphone, published: it should reach the member within the wait.
    void awaitVoice(const std::string& sid, const std::string& identity) {
        {
            std::lock_guard lock(tracksMutex);
            if (tracks.count(identity))
                return;
        }
        unheard[sid] = Unheard{identity, std::chrono::steady_clock::now()};
    }

    std::chrono::steady_clock::time_point nextUnheardCheck() const {
        auto next = std::chrono::steady_clock::time_point::max();
        for (const auto& [sid, entry] : unheard)
            next = std::min(next, entry.since + heardWait);
        return next;
    }

    // A microphone the member still doesn't receive, with the room connected for the whole wait,
    // never will in this room: the library lost the negotiation that would have brought it.
    void checkUnheard() {
        const auto now = std::chrono::steady_clock::now();
        if (!room) {
            unheard.clear();
            return;
        }
        for (auto it = unheard.begin(); it != unheard.end();) {
            if (roomReconnecting)
                it->second.since = now;
            if (now - it->second.since < heardWait) {
                ++it;
                continue;
            }
            bool received = false;
            {
                std::lock_guard lock(tracksMutex);
                received = tracks.count(it->second.identity) > 0;
            }
            if (!received) {
                spdlog::warn("hangout: the microphone of {} hasn't reached this member within {} ms",
                             it->second.identity, heardWait.count());
                ui([this, identity = it->second.identity] {
                    if (callbacks.voiceUnreached)
                        callbacks.voiceUnreached(identity);
                });
            }
            it = unheard.erase(it);
        }
    }

    void unpublishCommand() {
        micWaitsForRight = false;
        micWaitsForListener = false;
        {
            std::lock_guard lock(micMutex);
            micSource.reset();
        }
        micPublished.store(false);
        if (!micTrack)
            return;
        try {
            auto publication = micTrack->publication();
            std::shared_ptr<rtc::LocalParticipant> local = room ? room->localParticipant().lock() : nullptr;
            if (local && publication)
                local->unpublishTrack(publication->sid());
        } catch (const std::exception& e) {
            spdlog::warn("hangout: couldn't unpublish the microphone: {}", e.what());
        }
        micTrack.reset();
    }

    void attachCommand(const std::string& identity, const std::shared_ptr<Voice>& voice) {
        std::shared_ptr<rtc::Track> track;
        {
            std::lock_guard lock(tracksMutex);
            const auto it = tracks.find(identity);
            if (it != tracks.end())
                track = it->second;
        }
        if (!track)
            return;
        closeVoice(identity);
        try {
            auto reader = std::make_shared<VoiceReader>(voice, identity);
            auto stream = rtc::AudioStream::fromTrack(
                track, [reader](const rtc::AudioFrameView& frame) { reader->take(frame); });
            if (stream)
                voices[identity].stream = std::move(stream);
        } catch (const std::exception& e) {
            spdlog::warn("hangout: couldn't open the voice of {}: {}", identity, e.what());
        }
    }

    // ---- the room layer's events, on its threads ----

    void onParticipantConnected(rtc::Room&, const rtc::ParticipantConnectedEvent& e) override {
        if (!e.participant)
            return;
        lastArrivalAt.store(std::chrono::steady_clock::now());
        ui([this, person = personOf(*e.participant)] {
            if (callbacks.personJoined)
                callbacks.personJoined(person, false);
        });
    }
    void onParticipantDisconnected(rtc::Room&, const rtc::ParticipantDisconnectedEvent& e) override {
        if (!e.participant)
            return;
        enqueueOwn([this, identity = e.participant->identity()] {
            std::erase_if(unheard, [&](const auto& entry) { return entry.second.identity == identity; });
        });
        ui([this, identity = e.participant->identity()] {
            if (callbacks.personLeft)
                callbacks.personLeft(identity);
        });
    }
    void onTrackPublished(rtc::Room&, const rtc::TrackPublishedEvent& e) override {
        if (!e.participant || !e.publication || !isMicPublication(*e.publication))
            return;
        enqueueOwn([this, sid = e.publication->sid(), identity = e.participant->identity()] {
            awaitVoice(sid, identity);
        });
        ui([this, identity = e.participant->identity(), muted = e.publication->muted()] {
            if (callbacks.muteChanged)
                callbacks.muteChanged(identity, muted);
        });
    }
    void onTrackUnpublished(rtc::Room&, const rtc::TrackUnpublishedEvent& e) override {
        if (!e.publication)
            return;
        enqueueOwn([this, sid = e.publication->sid()] { unheard.erase(sid); });
    }
    void onTrackSubscribed(rtc::Room&, const rtc::TrackSubscribedEvent& e) override {
        if (!e.participant || !e.publication || !e.track || !isMicPublication(*e.publication))
            return;
        auto identity = e.participant->identity();
        {
            std::lock_guard lock(tracksMutex);
            tracks[identity] = e.track;
        }
        enqueueOwn([this, sid = e.publication->sid()] { unheard.erase(sid); });
        ui([this, identity = std::move(identity), muted = e.publication->muted()] {
            if (callbacks.trackPlayable)
                callbacks.trackPlayable(identity);
            if (callbacks.muteChanged)
                callbacks.muteChanged(identity, muted);
        });
    }
    void onTrackUnsubscribed(rtc::Room&, const rtc::TrackUnsubscribedEvent& e) override {
        if (!e.participant || !e.publication || !isMicPublication(*e.publication))
            return;
        auto identity = e.participant->identity();
        {
            std::lock_guard lock(tracksMutex);
            tracks.erase(identity);
        }
        ui([this, identity = std::move(identity)] {
            if (callbacks.trackStopped)
                callbacks.trackStopped(identity);
        });
    }
    void onTrackMuted(rtc::Room&, const rtc::TrackMutedEvent& e) override {
        muteChanged(e.participant, e.publication, true);
    }
    void onTrackUnmuted(rtc::Room&, const rtc::TrackUnmutedEvent& e) override {
        muteChanged(e.participant, e.publication, false);
    }
    void muteChanged(const rtc::Participant* participant,
                     const std::shared_ptr<rtc::TrackPublication>& publication, bool muted) {
        if (!participant || !publication || !isMicPublication(*publication))
            return;
        // The server may mute the member's own track; the session tells it from the member's own.
        if (dynamic_cast<const rtc::LocalParticipant*>(participant)) {
            ui([this, muted] {
                if (callbacks.ownMicMuted)
                    callbacks.ownMicMuted(muted);
            });
            return;
        }
        ui([this, identity = participant->identity(), muted] {
            if (callbacks.muteChanged)
                callbacks.muteChanged(identity, muted);
        });
    }
    void onLocalTrackSubscribed(rtc::Room&, const rtc::LocalTrackSubscribedEvent& e) override {
        enqueueOwn([this, publication = e.publication] {
            if (!micTrack || !publication || micTrack->publication() != publication)
                return;
            micWaitsForListener = false;
            spdlog::info("hangout: someone in the room receives the microphone");
        });
    }
    void onLocalTrackUnpublished(rtc::Room&, const rtc::LocalTrackUnpublishedEvent& e) override {
        if (!e.publication || !isMicPublication(*e.publication))
            return;
        // What the pump pushes goes nowhere now; a publish asked after this makes a track anew.
        enqueueOwn([this] {
            if (!micTrack || micTrack->publication())
                return;
            {
                std::lock_guard lock(micMutex);
                micSource.reset();
            }
            micPublished.store(false);
            micTrack.reset();
        });
        ui([this] {
            if (callbacks.ownMicRemoved)
                callbacks.ownMicRemoved();
        });
    }
    void onActiveSpeakersChanged(rtc::Room&, const rtc::ActiveSpeakersChangedEvent& e) override {
        std::vector<std::string> identities;
        for (const auto* speaker : e.speakers)
            if (speaker)
                identities.push_back(speaker->identity());
        ui([this, identities = std::move(identities)] {
            if (callbacks.activeSpeakers)
                callbacks.activeSpeakers(identities);
        });
    }
    void onParticipantMetadataChanged(rtc::Room&, const rtc::ParticipantMetadataChangedEvent& e) override {
        if (!e.participant)
            return;
        ui([this, identity = e.participant->identity(), metadata = e.metadata] {
            if (callbacks.metadataChanged)
                callbacks.metadataChanged(identity, metadata);
        });
    }
    void onDisconnected(rtc::Room&, const rtc::DisconnectedEvent& e) override {
        if (closing.load())
            return;
        ui([this, end = roomEndOf(e.reason)] {
            if (callbacks.ended)
                callbacks.ended(end);
        });
    }
    void onReconnecting(rtc::Room&, const rtc::ReconnectingEvent&) override {
        enqueueOwn([this] { roomReconnecting = true; });
        ui([this] {
            if (callbacks.reconnecting)
                callbacks.reconnecting(true);
        });
    }
    void onLocalPermissionChanged(rtc::Room&, bool canPublish) override {
        if (!canPublish)
            return;
        enqueueOwn([this, ask = micPublishAsks.load()] {
            if (micWaitsForRight)
                publishCommand(ask);
        });
    }
    void onReconnected(rtc::Room&, const rtc::ReconnectedEvent&) override {
        // A room back from reconnecting gets the whole wait again for what it doesn't yet receive.
        enqueueOwn([this] {
            roomReconnecting = false;
            for (auto& [sid, entry] : unheard)
                entry.since = std::chrono::steady_clock::now();
        });
        ui([this] {
            if (callbacks.reconnecting)
                callbacks.reconnecting(false);
        });
    }
};

RtcRoom::RtcRoom(Executor& executor, Callbacks callbacks, Options options) : m_closeWait(options.closeWait) {
    auto backend = options.backend ? std::move(options.backend) : rtc::defaultBackend();
    state = std::make_shared<State>(executor, std::move(callbacks), std::move(backend));
    state->rightWait = options.rightWait;
    state->heardWait = options.heardWait;
    m_workerDone = state->workerDone.get_future();
    state->worker = NamedThread("hangout-room", [keep = state]() mutable {
        keep->workerLoop();
        keep->workerDone.set_value();
        keep.reset();
    });
}

RtcRoom::RtcRoom(Executor& executor, Callbacks callbacks)
    : RtcRoom(executor, std::move(callbacks), Options{}) {}

RtcRoom::~RtcRoom() {
    state->alive->store(false);
    g_roomsClosing.fetch_add(1);
    State* s = state.get();
    enqueue([s] { s->close(); });
    {
        std::lock_guard lock(state->queueMutex);
        state->stopping = true;
    }
    state->queueReady.notify_one();
    if (m_workerDone.wait_for(m_closeWait) == std::future_status::ready) {
        state->worker.join();
        g_roomsClosing.fetch_sub(1);
    } else {
        if (m_closeWait.count() > 0) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_closeWait).count();
            spdlog::warn("hangout: the room didn't close within {} s; it finishes closing behind", seconds);
        } else {
            spdlog::info("hangout: leaving the room; it finishes closing behind");
        }
        state->worker.detach();
        NamedThread watcher("hangout-closing",
                            [done = std::move(m_workerDone), logger = spdlog::default_logger()] {
                                done.wait();
                                g_roomsClosing.fetch_sub(1);
                                if (logger)
                                    logger->info("hangout: the room left behind has closed");
                                // The room's threads freed what they held, in arenas of their own
                                // that keep it from the system unless asked to give it back.
                                malloc_trim(0);
                            });
        watcher.detach();
    }
    state.reset();
}

void RtcRoom::enqueue(std::function<void()> command) {
    {
        std::lock_guard lock(state->queueMutex);
        state->commands.push_back(std::move(command));
    }
    state->queueReady.notify_one();
}

void RtcRoom::connect(std::string url, std::string token, std::vector<IceServer> iceServers) {
    State* s = state.get();
    enqueue([s, url = std::move(url), token = std::move(token), ice = std::move(iceServers)] {
        s->connectCommand(url, token, ice);
    });
}

void RtcRoom::disconnect() {
    State* s = state.get();
    enqueue([s] { s->close(); });
}

void RtcRoom::publishMic(bool muted) {
    State* s = state.get();
    s->micMuteWanted.store(muted ? 1 : 0);
    enqueue([s, ask = ++s->micPublishAsks] { s->publishCommand(ask); });
}

void RtcRoom::unpublishMic() {
    State* s = state.get();
    ++s->micPublishAsks;
    enqueue([s] { s->unpublishCommand(); });
}

void RtcRoom::setMicMuted(bool muted) {
    State* s = state.get();
    s->micMuteWanted.store(muted ? 1 : 0);
    enqueue([s, ask = ++s->micMuteAsks] { s->muteCommand(ask); });
}

void RtcRoom::attachVoice(const std::string& identity, std::shared_ptr<Voice> voice) {
    State* s = state.get();
    enqueue([s, identity, voice = std::move(voice)] { s->attachCommand(identity, voice); });
}

void RtcRoom::detachVoice(const std::string& identity) {
    State* s = state.get();
    enqueue([s, identity] { s->closeVoice(identity); });
}

void RtcRoom::pushMic(const int16_t* samples, std::size_t frames) {
    std::shared_ptr<rtc::AudioSource> source;
    {
        std::lock_guard lock(state->micMutex);
        source = state->micSource;
    }
    if (!source)
        return;
    const std::size_t n = frames * static_cast<std::size_t>(micChannels());
    if (state->micPublished.load() && format::hasSignal(samples, n))
        state->lastMicSoundAt.store(std::chrono::steady_clock::now());
    try {
        rtc::AudioFrame frame(std::vector<int16_t>(samples, samples + n), kMicRate, micChannels(),
                              static_cast<int>(frames));
        source->captureFrame(std::move(frame), 20);
        if (state->micPublished.load(std::memory_order_relaxed)) {
            const auto now = std::chrono::steady_clock::now();
            if (state->micSendingSince.load(std::memory_order_relaxed) ==
                std::chrono::steady_clock::time_point{})
                state->micSendingSince.store(now);
            state->micLastChunkAt.store(now, std::memory_order_relaxed);
        }
    } catch (const std::exception& e) {
        spdlog::debug("hangout: capture frame dropped: {}", e.what());
    }
}

std::chrono::steady_clock::time_point RtcRoom::lastMicSound() const {
    return state->lastMicSoundAt.load();
}

bool RtcRoom::carriesMedia() const {
    return state->backend && state->backend->carriesMedia();
}

std::string RtcRoom::silenceReason() const {
    return state->backend ? state->backend->silenceReason() : std::string();
}

void startSdk() {
    std::call_once(g_sdkOnce, [] {
        rtc::initialize(rtc::LogLevel::Warn);
        rtc::setLogCallback(forwardLog);
        g_sdkStarted.store(true);
    });
}

void shutdownSdk(std::chrono::milliseconds limit) {
    if (!g_sdkStarted.exchange(false))
        return;
    const auto start = std::chrono::steady_clock::now();
    while (g_roomsClosing.load() > 0) {
        if (std::chrono::steady_clock::now() - start >= limit)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (g_roomsClosing.load() <= 0) {
        rtc::shutdown();
        return;
    }
    spdlog::warn("hangout: a room is still closing, so LiveKit isn't shut down");
}

int roomsClosing() {
    return g_roomsClosing.load();
}

} // namespace sonvela::hangout
