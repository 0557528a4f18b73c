// Joining, the media token and the room, connects, room ends, the rejoin schedule, leaving, ending
// the hangout for everyone, the periodic tick and the destructor.

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "core/executor.h"
#include "hangout/session/hangout_session.h"
#include "platform/clock.h"
#include "realtime/live_events.h"
#include "sdk/models/hangout.h"
#include "sdk/models/room_token.h"
#include "sdk/requests/hangout_requests.h"
#include "text/hangout_text.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace sonvela::hangout {
namespace {

constexpr auto kSettleTime = std::chrono::seconds(5);
// How long a leave waits for its room to close: as long as a room's close may take.
constexpr auto kLeaveWait = std::chrono::seconds(3);
constexpr std::chrono::minutes kSoundRejoinSpacing{10};
constexpr std::chrono::seconds kRejoinWaits[] = {std::chrono::seconds(3), std::chrono::seconds(10),
                                                 std::chrono::seconds(30)};

constexpr const char* kNoSound = "This build has no hangout audio.";
constexpr const char* kSoundServerDown =
    "The hangout's sound server isn't answering; trying again in 30 seconds.";
// The service's answer while its media server is down: worth waiting for, like no answer at all.
constexpr int kServiceUnavailable = 503;

} // namespace

const char* stateText(HangoutState state) {
    switch (state) {
    case HangoutState::Idle:
        return "idle";
    case HangoutState::Joining:
        return "joining";
    case HangoutState::Connected:
        return "connected";
    case HangoutState::Reconnecting:
        return "reconnecting";
    }
    return "idle";
}

const char* roomEndText(RoomEnd end) {
    switch (end) {
    case RoomEnd::Kicked:
        return "kicked";
    case RoomEnd::JoinedElsewhere:
        return "joined on another device";
    case RoomEnd::HangoutEnded:
        return "hangout ended";
    case RoomEnd::ConnectionLost:
        return "connection lost";
    }
    return "unknown";
}

std::vector<RtcRoom::IceServer> iceServersOf(const sdk::models::IssuedToken& token) {
    std::vector<RtcRoom::IceServer> out;
    for (const auto& server : token.ice_servers) {
        const auto username = server.username.value_or("");
        const auto credential = server.credential.value_or("");
        if (server.urls.is_string()) {
            out.push_back({server.urls.get<std::string>(), username, credential});
        } else if (server.urls.is_array()) {
            for (const auto& url : server.urls)
                if (url.is_string())
                    out.push_back({url.get<std::string>(), username, credential});
        }
    }
    return out;
}

HangoutSession::HangoutSession(Services services)
    : m_executor(services.executor), m_api(services.api), m_signedIn(std::move(services.signedIn)),
      m_selfId(std::move(services.selfId)), m_announcer(services.announcer),
      m_playbackPlaying(std::move(services.playbackPlaying)),
      m_pausePlayback(std::move(services.pausePlayback)), m_sounds(services.sounds), m_clock(services.clock),
      m_makeRoom(std::move(services.makeRoom)),
      m_echo(services.echo ? std::shared_ptr<EchoPort>(std::move(services.echo))
                           : std::make_shared<NoEcho>()),
      m_send(services.send ? std::move(services.send) : std::make_unique<MicOnlySend>()),
      m_stage(services.stage ? std::shared_ptr<StagePort>(std::move(services.stage))
                             : std::shared_ptr<StagePort>(makeEngineStage(*m_echo, m_executor))),
      m_mic(std::move(services.mic)) {
    if (!m_makeRoom)
        m_makeRoom = [](Executor& executor, RtcRoom::Callbacks callbacks) {
            return std::make_unique<RtcRoom>(executor, std::move(callbacks));
        };
    auto& events = services.events;
    m_realtime.push_back(realtime::on<realtime::HangoutStateEvent>(
        events, [this](const realtime::HangoutStateEvent& e) { onStateEvent(e); }));
    m_realtime.push_back(realtime::on<realtime::HangoutRoleEvent>(
        events, [this](const realtime::HangoutRoleEvent& e) { onRoleEvent(e); }));
    m_realtime.push_back(realtime::on<realtime::HangoutChatEvent>(
        events, [this](const realtime::HangoutChatEvent& e) { onChatEvent(e); }));
    m_realtime.push_back(realtime::on<realtime::HangoutClosedEvent>(
        events, [this](const realtime::HangoutClosedEvent& e) { onClosedEvent(e); }));
    listenToDevices();
}

/// One start of the stage on the pool. The session, when it goes before the start is back, leaves
/// the stage to it to stop.
struct HangoutSession::StageStart {
    std::mutex mutex;
    std::string output;     ///< the output it opens
    bool done = false;      ///< the start has returned
    bool abandoned = false; ///< nobody takes the stage: the start's worker stops it
};

HangoutSession::~HangoutSession() {
    m_cancelToken.cancel();
    stopPublishing();
    dropRoom();
    bool stopHere = m_stageUp;
    if (m_stageStart) {
        std::lock_guard lock(m_stageStart->mutex);
        if (m_stageStart->done)
            stopHere = true; // its answer waits on the UI queue and will find the session gone
        else
            m_stageStart->abandoned = true;
    }
    if (stopHere)
        m_stage->stop();
    m_realtime.clear();
}

std::string HangoutSession::selfId() const {
    return m_selfId ? m_selfId() : std::string();
}

HangoutSession::TimePoint HangoutSession::now() const {
    return m_clock.now();
}

void HangoutSession::announce(const std::string& text) {
    m_announcer.speak(text, 0);
}

void HangoutSession::announceNow(const std::string& text) {
    m_announcer.speak(text, 1);
}

bool HangoutSession::settled() const {
    return m_state == HangoutState::Connected && now() - m_connectedAt >= kSettleTime;
}

void HangoutSession::join(const std::string& id, const std::string& title) {
    if (!m_signedIn || !m_signedIn()) {
        announceNow("Sign in to join a hangout");
        return;
    }
    if (m_state != HangoutState::Idle)
        teardown("");
    m_hangoutId = id;
    m_title = format::hangoutTitle(title);
    m_description.clear();
    spdlog::info("hangout: joining {}", id);
    m_ownerId.clear();
    m_people.clear();
    m_leaving.clear();
    m_chat.clear();
    m_sendExtras = false;
    m_rejoinAttempts = 0;
    m_rejoinAt.reset();
    m_muteBeforeRejoin.reset();
    m_soundRejoinAt.reset();
    m_micStateSaid = false;
    m_saidSoundServerDown = false;
    m_reportedClipped = 0;
    forgetSoundWatch();
    m_cancelToken = CancelToken();
    m_state = HangoutState::Joining;
    changed.emit();
    if (m_playbackPlaying && m_playbackPlaying() && m_pausePlayback)
        m_pausePlayback();
    startSdk();
    // The engine starts and opens the sound device on the pool, which takes a good part of a second
    // on a busy desktop; the window stays with the member meanwhile ("Joining…").
    startStage();
}

void HangoutSession::startStage() {
    if (m_stageUp) {
        onStageStarted(nullptr, std::nullopt);
        return;
    }
    // A start still on its way from a join left meanwhile serves this one.
    if (m_stageStart)
        return;
    auto start = std::make_shared<StageStart>();
    start->output = m_audioPrefs.outputDevice;
    m_stageStart = start;
    std::weak_ptr<bool> alive = m_alive;
    Executor& executor = m_executor;
    m_executor.post(
        [this, &executor, start, alive, stage = m_stage, echo = m_echo, output = m_audioPrefs.outputDevice] {
            // The echo canceller's first setup builds its processing module; nothing runs it before
            // the stage plays and the microphone opens, and both wait for this start.
            echo->setup();
            auto failure = stage->start(output);
            {
                std::lock_guard lock(start->mutex);
                start->done = true;
                if (start->abandoned) {
                    if (!failure)
                        stage->stop();
                    return;
                }
            }
            executor.postToUi([this, start, alive, failure = std::move(failure)]() mutable {
                if (!alive.expired())
                    onStageStarted(start, std::move(failure));
            });
        });
}

void HangoutSession::onStageStarted(const std::shared_ptr<StageStart>& start,
                                    std::optional<std::string> failure) {
    if (start) {
        if (start != m_stageStart)
            return;
        m_stageStart.reset();
        // Left before the sound came up: nothing wants it now.
        if (m_state == HangoutState::Idle) {
            if (!failure)
                m_stage->stop();
            return;
        }
        if (failure) {
            spdlog::warn("hangout: {}", *failure);
            teardown(*failure);
            return;
        }
        m_stageUp = true;
        // The choices of the preferences as they are now, also where they changed meanwhile.
        if (m_audioPrefs.outputDevice != start->output)
            m_stage->setOutput(m_audioPrefs.outputDevice);
    }
    m_stage->setSpatial(m_audioPrefs.spatial);
    m_stage->setVolume(m_audioPrefs.volume);
    if (m_sounds)
        m_stage->loadSounds(*m_sounds);

    m_api.call<sdk::models::GetHangoutResponse>(sdk::hangoutDetailsRequest(m_hangoutId), m_cancelToken,
                                                [this](Result<sdk::models::GetHangoutResponse> reply) {
                                                    if (!reply)
                                                        return;
                                                    const auto& info = reply.value().data;
                                                    if (info.closed_at) {
                                                        teardown(kEndedForEveryone);
                                                        return;
                                                    }
                                                    m_ownerId = info.owner.id;
                                                    m_title = format::hangoutTitle(info.title);
                                                    m_description = info.description.value_or("");
                                                    for (auto& [identity, record] : m_people)
                                                        record.isOwner = identity == m_ownerId;
                                                    // A room that connected first learns only now
                                                    // that the member owns it, and is on the stage.
                                                    checkPublishing();
                                                    changed.emit();
                                                });
    loadMemberships();
    loadState();
    connectRoom(false);
}

void HangoutSession::connectRoom(bool rejoin) {
    m_api.call<sdk::models::IssueTokenResponse>(
        sdk::hangoutTokenRequest(m_hangoutId), m_cancelToken,
        [this, rejoin](Result<sdk::models::IssueTokenResponse> reply) {
            if (!reply) {
                const auto& error = reply.error();
                spdlog::warn("hangout: no token ({} {})", error.status, error.message);
                if (rejoin && error.status == 0)
                    scheduleRejoin();
                else if (rejoin && error.status == kServiceUnavailable)
                    scheduleRejoin(true);
                else
                    teardown("Couldn't join: " + error.message);
                return;
            }
            const auto& token = reply.value().data;
            // The media address and the token are the room's keys: neither goes into the log.
            spdlog::info("hangout: token issued, {} ICE servers, connecting", token.ice_servers.size());
            RtcRoom::Callbacks callbacks;
            callbacks.connected = [this](bool ok) { onConnected(ok); };
            callbacks.personJoined = [this](const RtcPerson& p, bool here) { onPersonJoined(p, here); };
            callbacks.personLeft = [this](const std::string& id) { onPersonLeft(id); };
            callbacks.metadataChanged = [this](const std::string& id, const std::string& m) {
                onMetadataChanged(id, m);
            };
            callbacks.muteChanged = [this](const std::string& id, bool muted) { onMuteChanged(id, muted); };
            callbacks.ownMicMuted = [this](bool muted) { onOwnTrackMuted(muted); };
            callbacks.ownMicRemoved = [this] { onOwnMicRemoved(); };
            callbacks.activeSpeakers = [this](const std::vector<std::string>& ids) { onActiveSpeakers(ids); };
            callbacks.trackPlayable = [this](const std::string& id) { onTrackPlayable(id); };
            callbacks.trackStopped = [this](const std::string& id) { onTrackStopped(id); };
            callbacks.reconnecting = [this](bool on) { onReconnecting(on); };
            callbacks.ended = [this](RoomEnd end) { onRoomEnd(end); };
            callbacks.voiceUnreached = [this](const std::string& id) { rejoinForLostSound(id); };
            callbacks.micUnreached = [this] { rejoinForLostSound({}); };
            callbacks.publishFailed = [this](const std::string& reason) { onPublishFailed(reason); };
            // The capture points at the room it feeds: it stops before that room is replaced.
            stopPublishing();
            auto old = std::move(m_room);
            m_room = m_makeRoom(m_executor, std::move(callbacks));
            if (old) {
                old.reset();
                stage().removeVoices(); // the new room plays again whoever it finds
            }
            m_room->connect(token.ws_url, token.token, iceServersOf(token));
        });
}

void HangoutSession::onConnected(bool ok) {
    spdlog::info("hangout: LiveKit {}", ok ? "connected" : "connect failed");
    const bool first = m_rejoinAttempts <= 0;
    if (!ok) {
        if (first)
            teardown("Couldn't connect to the hangout. Try again in a moment.");
        else
            scheduleRejoin(true);
        return;
    }
    m_rejoinAttempts = 0;
    m_saidSoundServerDown = false;
    m_state = HangoutState::Connected;
    m_connectedAt = now();
    auto& me = personEntry(selfId());
    me.present = true;
    if (me.name.empty())
        me.name = "You";
    // A rejoin is back only once its sound is: the sound watch says "Reconnected" when it comes,
    // or at once where nobody is to be heard.
    if (first)
        announce("You are connected to this hangout.");
    else if (m_room && m_room->carriesMedia() && someoneToHear())
        m_reconnectedPending = true;
    else
        announce("Reconnected");
    if (m_room && !m_room->carriesMedia()) {
        m_noSound = m_room->silenceReason();
        if (m_noSound.empty())
            m_noSound = kNoSound;
        // Said once a run: every room of the run is as silent as the first.
        if (!m_saidNoMedia) {
            m_saidNoMedia = true;
            announce(m_noSound);
        }
    } else {
        m_noSound.clear();
    }
    // Every microphone, the owner's too, opens muted: the member hears that it is and says when to
    // talk. A rejoin brings back the mute the member had when the connection was lost; one that was
    // not published then opens muted, since reopening it unasked would send the room what the
    // member never meant it to hear.
    if (onStage())
        takeTheStage(m_muteBeforeRejoin.value_or(true), first);
    m_muteBeforeRejoin.reset();
    changed.emit();
}

std::string HangoutSession::micStateText(const std::string& lead, bool muted) const {
    return lead + (muted ? "Your microphone is muted: Control Shift M to talk."
                         : "Your microphone is on: Control Shift M to mute.");
}

// Every join that puts the member on the stage names the microphone's state once, whichever of the
// service's answers, its live events and the connect makes the member a speaker first: the service's
// state read at the join may come before the event of the move, and then the move is no move.
void HangoutSession::takeTheStage(bool muted, bool asAMove) {
    startPublishing(muted);
    if (!m_publishing || m_micStateSaid)
        return;
    m_micStateSaid = true;
    announce(micStateText(asAMove ? "You moved to the stage. " : "", m_micMuted));
}

void HangoutSession::onReconnecting(bool reconnecting) {
    spdlog::info("hangout: LiveKit {}", reconnecting ? "reconnecting" : "reconnected");
    m_state = reconnecting ? HangoutState::Reconnecting : HangoutState::Connected;
    announce(reconnecting ? "Reconnecting to the hangout" : "Reconnected");
    // A move to the stage that came while the library reconnected could not publish then.
    if (!reconnecting)
        checkPublishing();
    changed.emit();
}

void HangoutSession::onTrackPlayable(const std::string& identity) {
    spdlog::info("hangout: playing {}", identity);
    auto voice = stage().addVoice(identity, m_centredPeople.count(identity) > 0);
    if (const auto it = m_personVolumes.find(identity); it != m_personVolumes.end())
        voice->volume.store(it->second);
    if (m_room)
        m_room->attachVoice(identity, voice);
}

void HangoutSession::onTrackStopped(const std::string& identity) {
    spdlog::info("hangout: stopped playing {}", identity);
    if (m_room)
        m_room->detachVoice(identity);
    stage().removeVoice(identity);
}

void HangoutSession::onRoomEnd(RoomEnd end) {
    spdlog::info("hangout: room ended ({})", roomEndText(end));
    switch (end) {
    case RoomEnd::Kicked:
        teardown("Removed from this hangout.");
        return;
    case RoomEnd::JoinedElsewhere:
        teardown("You joined this hangout on another device.");
        return;
    case RoomEnd::HangoutEnded:
        teardown(kEndedForEveryone);
        return;
    default:
        announce("Lost the connection to the hangout. Rejoining\u2026");
        scheduleRejoin();
    }
}

// The room can't carry that sound any more; a room joined afresh negotiates anew. A sound that the
// room joined afresh doesn't carry either has a cause a rejoin doesn't cure: the member stays, and
// pays at most one such rejoin in kSoundRejoinSpacing, however many voices a room leaves out.
void HangoutSession::rejoinForLostSound(const std::string& whose) {
    if (m_state != HangoutState::Connected)
        return;
    const std::string what =
        whose.empty() ? std::string("the microphone reaches nobody") : "not receiving " + whose;
    if (m_soundRejoinAt && now() - *m_soundRejoinAt < kSoundRejoinSpacing) {
        spdlog::warn("hangout: {} after a rejoin as well; staying in this room", what);
        return;
    }
    m_soundRejoinAt = now();
    spdlog::warn("hangout: {}; joining the room afresh", what);
    announce("Lost the connection to the hangout. Rejoining\u2026");
    scheduleRejoin();
}

void HangoutSession::dropRoom() {
    if (!m_room)
        return;
    // The pump's consumer holds a plain pointer to this room: it must have stopped already.
    if (m_mic && m_mic->running()) {
        spdlog::error("hangout: the microphone still ran while its room went; stopping it first");
        m_mic->stop();
    }
    auto room = std::move(m_room);
    room.reset();
    // The voices went quiet with the room that fed them; each holds an engine slot. The next room
    // gives a voice again to everyone it still finds there.
    stage().removeVoices();
}

void HangoutSession::scheduleRejoin(bool soundServerDown) {
    // Kept across the attempts of one rejoin: only the first of them finds the microphone published.
    if (m_publishing)
        m_muteBeforeRejoin = m_micMuted;
    stopPublishing();
    dropRoom();
    m_leaving.clear();
    for (auto& [identity, record] : m_people) {
        record.present = false;
        record.speaking = false;
    }
    forgetSoundWatch();
    // The rejoin's connect says where the microphone stands again.
    m_micStateSaid = false;
    m_state = HangoutState::Reconnecting;
    const int n = m_rejoinAttempts;
    const auto wait = n < 3 ? kRejoinWaits[n] : std::chrono::seconds(30);
    m_rejoinAttempts = n + 1;
    m_rejoinAt = now() + wait;
    spdlog::info("hangout: rejoining in {} s (attempt {})", wait.count(), m_rejoinAttempts);
    // Once the quick attempts are spent the member hears why nothing comes back, once an outage:
    // the same sentence every 30 s would talk over the hangout the member is waiting for.
    if (soundServerDown && wait == kRejoinWaits[2] && !m_saidSoundServerDown) {
        m_saidSoundServerDown = true;
        announce(kSoundServerDown);
    }
    changed.emit();
}

void HangoutSession::teardown(const std::string& reason) {
    if (m_state != HangoutState::Idle)
        spdlog::info("hangout: left {}{}", m_hangoutId, reason.empty() ? std::string() : " (" + reason + ")");
    m_cancelToken.cancel();
    m_cancelToken = CancelToken();
    stopPublishing();
    if (m_room)
        m_leftRoomAt = now();
    dropRoom();
    stopStage();
    m_state = HangoutState::Idle;
    m_rejoinAt.reset();
    m_noSound.clear();
    m_muteBeforeRejoin.reset();
    m_micStateSaid = false;
    forgetSoundWatch();
    forgetLostDevices();
    m_people.clear();
    m_leaving.clear();
    changed.emit();
    if (!reason.empty()) {
        announce(reason);
        left.emit(reason);
    }
}

void HangoutSession::stopStage() {
    // A start still on its way stops its stage when it is back and finds the session idle.
    if (!m_stageUp)
        return;
    m_stageUp = false;
    m_stage->stop();
}

void HangoutSession::leave() {
    if (m_state != HangoutState::Idle)
        teardown("You left the hangout.");
}

void HangoutSession::end() {
    // Nothing to close while no hangout is joined; the request would go to the last one's id.
    if (m_state == HangoutState::Idle)
        return;
    m_api.call<sdk::Empty>(sdk::closeHangoutRequest(m_hangoutId), m_cancelToken,
                           [this](Result<sdk::Empty> reply) {
                               if (!reply) {
                                   announce("Couldn't end the hangout: " + reply.error().message);
                                   return;
                               }
                               teardown(kEndedForEveryone);
                           });
}

void HangoutSession::tick() {
    const auto at = now();
    // The room closes behind the teardown; the service hears of the leave from the room's server.
    if (m_leftRoomAt && (roomsClosing() == 0 || at - *m_leftRoomAt >= kLeaveWait)) {
        m_leftRoomAt.reset();
        leaveDone.emit();
    }
    for (auto it = m_leaving.begin(); it != m_leaving.end();) {
        if (it->second <= at) {
            const auto identity = it->first;
            it = m_leaving.erase(it);
            announceLeft(identity);
        } else {
            ++it;
        }
    }
    // Both cadences count from "never" at the start of the run, so the first report comes at once.
    if (m_state == HangoutState::Connected &&
        (m_lastStatsAt == TimePoint{} || at - m_lastStatsAt >= std::chrono::seconds(30)))
        reportStatistics(at);
    watchSound(at);
    if (m_levelReadAt && at - *m_levelReadAt >= kLevelReadWake) {
        m_levelReadAt.reset();
        pauseQuietCapture();
    }
    if (m_send->active())
        watchSources();
    if (m_send->active() && (m_lastHealthAt == TimePoint{} || at - m_lastHealthAt >= std::chrono::seconds(5)))
        checkHealth(at);
    if (m_rejoinAt && at >= *m_rejoinAt) {
        m_rejoinAt.reset();
        m_api.call<sdk::models::GetHangoutResponse>(sdk::hangoutDetailsRequest(m_hangoutId), m_cancelToken,
                                                    [this](Result<sdk::models::GetHangoutResponse> reply) {
                                                        if (!reply) {
                                                            if (reply.error().status == 0)
                                                                scheduleRejoin();
                                                            else
                                                                teardown("Couldn't rejoin: " +
                                                                         reply.error().message);
                                                            return;
                                                        }
                                                        if (reply.value().data.closed_at) {
                                                            teardown(kEndedForEveryone);
                                                            return;
                                                        }
                                                        loadState();
                                                        connectRoom(true);
                                                    });
    }
}

} // namespace sonvela::hangout
