#pragma once
// The one live-room session of the run: joins one hangout at a time, keeps its people, chat, hands
// and microphone, drives the room that carries the voices, rejoins after a lost connection and
// leaves. Everything runs on the UI thread but the microphone consumer, which runs on the pump.

#include "core/cancel_token.h"
#include "core/signal.h"
#include "hangout/hangout_audio_prefs.h"
#include "hangout/session/audio_ports.h"
#include "hangout/session/rtc_room.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sonvela {
class Executor;
namespace api {
class ApiClient;
}
namespace a11y {
class Announcer;
}
namespace audio {
class SoundPack;
}
namespace platform {
class Clock;
}
namespace realtime {
struct Event;
struct HangoutStateEvent;
struct HangoutRoleEvent;
struct HangoutClosedEvent;
struct HangoutChatEvent;
} // namespace realtime
namespace sdk {
struct Request;
}
namespace sdk::models {
struct HangoutParticipant;
struct IssuedToken;
struct Profile;
} // namespace sdk::models
} // namespace sonvela

namespace sonvela::hangout {

enum class HangoutState : int { Idle = 0, Joining = 1, Connected = 2, Reconnecting = 3 };

/// Said when the joined hangout ends for everyone in it.
inline constexpr const char* kEndedForEveryone = "This hangout has ended for everyone.";

/// "idle", "joining", "connected" or "reconnecting".
const char* stateText(HangoutState state);

/// One person the session has heard of in the joined hangout.
struct HangoutPerson {
    std::string identity;
    std::string name;
    std::string avatarUrl;
    std::string role;
    bool isOwner = false;
    bool present = false;
    bool onStage = false;
    bool handRaised = false;
    bool muted = false;
    bool speaking = false;
    bool isMe = false;
    float volume = 1.0f; ///< filled in the copies people() returns
    bool centred = false;
    bool operator==(const HangoutPerson&) const = default;
};

/// One chat message.
struct ChatLine {
    std::string id;
    std::string senderId;
    std::string senderName;
    std::string text;
    bool mine = false;
};

/// 3 owner, 2 admin, 1 mod, 0 anyone else.
int roleRank(const HangoutPerson& person);
/// The profile's display name, or "Someone".
std::string personName(const sdk::models::Profile& profile);
/// Whether a participant's metadata carries a raised hand; anything but a JSON object with a
/// boolean "handRaised" true says no.
bool metadataHandRaised(const std::string& metadata);
/// "a", "a and b", "a, b and c".
std::string listText(const std::vector<std::string>& names);
/// One entry per URL of the token's ICE servers.
std::vector<RtcRoom::IceServer> iceServersOf(const sdk::models::IssuedToken& token);
const char* roomEndText(RoomEnd end);

class HangoutSession {
public:
    using RoomFactory = std::function<std::unique_ptr<RtcRoom>(Executor&, RtcRoom::Callbacks)>;

    /// What the session uses of the rest of the program.
    struct Services {
        Executor& executor;
        api::ApiClient& api;
        std::function<bool()> signedIn;
        std::function<std::string()> selfId;
        Signal<const realtime::Event&>& events;
        a11y::Announcer& announcer;
        std::function<bool()> playbackPlaying; ///< a voxlet is playing
        std::function<void()> pausePlayback;
        const audio::SoundPack* sounds = nullptr;
        const platform::Clock& clock;
        RoomFactory makeRoom;             ///< the room layer's default backend when empty
        std::unique_ptr<StagePort> stage; ///< the engine's stage when empty
        std::unique_ptr<MicPort> mic;     ///< required for publishing; none: the microphone never opens
        std::unique_ptr<EchoPort> echo;   ///< none: no echo cancellation
        std::unique_ptr<SendPort> send;   ///< none: the microphone alone
    };

    explicit HangoutSession(Services services);
    ~HangoutSession();
    HangoutSession(const HangoutSession&) = delete;
    HangoutSession& operator=(const HangoutSession&) = delete;

    Signal<> changed;
    Signal<const ChatLine&> chatReceived;
    Signal<const std::string&, float> volumeChanged;
    Signal<const std::string&, bool> centredChanged;
    Signal<> mixerChanged;
    Signal<const std::string&> left;
    /// After a hangout was left, from a tick: its room has closed, so the service has heard the
    /// member go, or the wait for it is over (3 s). The hangouts list reads its counts then.
    Signal<> leaveDone;

    // Lifecycle
    void join(const std::string& id, const std::string& title);
    void leave();
    void end();
    void tick();
    std::string selfId() const;

    HangoutState state() const { return m_state; }
    const std::string& hangoutId() const { return m_hangoutId; }
    const std::string& title() const { return m_title; }
    const std::string& description() const { return m_description; }
    const std::string& ownerId() const { return m_ownerId; }
    const std::vector<ChatLine>& chatLines() const { return m_chat; }
    /// The microphone as the member has set it: muted unless it is sent unmuted, or a rejoin brings
    /// it back unmuted (what Control Shift M then turns over, and what the room comes back with).
    bool micMuted() const {
        if (m_publishing)
            return m_micMuted;
        return m_state != HangoutState::Reconnecting || m_muteBeforeRejoin.value_or(true);
    }
    bool publishing() const { return m_publishing; }
    bool sendExtras() const { return m_sendExtras; }
    const HangoutAudioPrefs& audioPrefs() const { return m_audioPrefs; }
    const SendPort& sendMix() const { return *m_send; }
    SendPort& sendMix() { return *m_send; }
    /// The session's own microphone's peak over the last tenth of a second; meaningful while
    /// publishing. Read while the member sends nothing (a level check, the mixer's meter), it wakes
    /// the paused capture for a few seconds, with nothing sent; the first reads after it are 0.
    float micLevel();
    const std::set<std::string>& centredPeople() const { return m_centredPeople; }
    /// Whether the room is joined without any sound (a build without a media backend).
    bool roomCarriesMedia() const { return !m_room || m_room->carriesMedia(); }
    /// While connected to a room without sound, the sentence that says why; else empty.
    const std::string& noSoundReason() const { return m_noSound; }
    /// Connected, but nothing has come from anyone heard for a few seconds (the media server stopped),
    /// or a rejoined room whose sound has not come yet.
    bool soundStopped() const { return m_soundStopped || m_reconnectedPending; }
    /// A hangout was left and leaveDone has not come yet.
    bool leavePending() const { return m_leftRoomAt.has_value(); }
    /// A sound device of the hangout (its output or the microphone) went with the sound server and
    /// is waited for.
    bool soundDeviceLost() const { return !m_lostDevices.empty(); }

    // People and roles
    std::vector<HangoutPerson> people() const;
    const HangoutPerson* person(const std::string& identity) const;
    bool onStage() const;
    bool handRaised() const;
    /// The member's microphone, or an extra source, reaches the room.
    bool sendingSound() const;
    bool isModerator() const;
    bool isOwner() const;
    bool canManageRoles() const;
    bool canModerate(const HangoutPerson& target) const;
    bool canBan(const HangoutPerson& target) const;
    std::string speakingText() const;

    // Chat, hands and moderation
    void sendChat(const std::string& text, std::function<void(bool)> done);
    void setHandRaised(bool raised);
    void lowerHand(const std::string& identity);
    void bringToStage(const std::string& identity);
    void moveToAudience(const std::string& identity);
    void remove(const std::string& identity);
    void ban(const std::string& identity, std::optional<std::int64_t> minutes);
    void setRole(const std::string& identity, const std::string& role);
    void edit(const std::string& title, const std::string& description, CancelToken token,
              std::function<void(bool)> done);

    // Audio control
    void setMicMuted(bool muted);
    void setMicGain(float gain);
    bool addSource(ExtraInput input);
    void removeSource(const std::string& name);
    void setSourceEnabled(const std::string& name, bool enabled);
    void setSourceGain(const std::string& name, float gain);
    void restoreMix(std::vector<ExtraInput> sources, float micGain);
    /// What switching the extra sources did: the member's sentence, and whether it tells no more than
    /// the switch's new state ("Extra sources off", "Extra sources on: Radio."), which the switch
    /// the member used already shows. Why it stays off, a source that failed and sending only from
    /// the stage are more.
    struct SendExtrasOutcome {
        std::string text;
        bool onlyTheSwitch = false;
    };
    /// Turns the sending of extra sources on or off and says nothing.
    SendExtrasOutcome switchSendExtras(bool on);
    /// The same, with its sentence spoken (the hangout command).
    void setSendExtras(bool on);
    void applyAudioPrefs(const HangoutAudioPrefs& prefs);
    void setCentred(const std::string& identity, bool centred);
    void setPersonVolume(const std::string& identity, float volume);
    float personVolume(const std::string& identity) const;
    /// Replaces the stored per-person volumes and centring (start-up).
    void restorePeople(std::map<std::string, float> volumes, std::set<std::string> centred);

    std::vector<std::pair<std::string, std::string>> diagnostics() const;

    /// The program's short sounds while a hangout runs: played on the hangout's output, so they are
    /// heard where the voices are and the echo canceller hears them too. False when not in a hangout.
    bool playClip(const std::string& name, const std::function<std::optional<std::vector<uint8_t>>()>& loader,
                  float volume);

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Lifecycle
    void connectRoom(bool rejoin);
    void onConnected(bool ok);
    void onRoomEnd(RoomEnd end);
    /// `whose` sound (a person's identity, or empty for the member's own microphone) no longer gets
    /// through this room: joins it afresh, unless such a rejoin was made lately.
    void rejoinForLostSound(const std::string& whose);
    void onReconnecting(bool reconnecting);
    void onTrackPlayable(const std::string& identity);
    void onTrackStopped(const std::string& identity);
    /// `soundServerDown`: the attempt failed at the media server (its room didn't connect, or the
    /// service said it is down), not at the service.
    void scheduleRejoin(bool soundServerDown = false);
    void teardown(const std::string& reason);
    void dropRoom();
    /// The stage opens its sound device on the pool; the join goes on once it is back.
    struct StageStart;
    void startStage();
    void onStageStarted(const std::shared_ptr<StageStart>& start, std::optional<std::string> failure);
    void stopStage();
    /// The stage while it is the session's (started, and back on the UI thread), else one that plays
    /// nothing.
    StagePort& stage() {
        if (m_stageUp)
            return *m_stage;
        return m_noStage;
    }
    const StagePort& stage() const {
        if (m_stageUp)
            return *m_stage;
        return m_noStage;
    }
    void announce(const std::string& text);
    void announceNow(const std::string& text);
    bool settled() const;
    TimePoint now() const;

    // People
    HangoutPerson& personEntry(const std::string& identity);
    void applyParticipant(const sdk::models::HangoutParticipant& participant);
    void loadState();
    void loadMemberships();
    void checkPublishing();
    void onPersonJoined(const RtcPerson& person, bool alreadyHere);
    void onPersonLeft(const std::string& identity);
    void onMetadataChanged(const std::string& identity, const std::string& metadata);
    void onMuteChanged(const std::string& identity, bool muted);
    void onOwnTrackMuted(bool muted);
    void onOwnMicRemoved();
    /// Publishes the microphone of a member on the stage, muted or not, and says its state once a
    /// join (when nothing said it yet): as a move to the stage, or, at a rejoin, as it comes back.
    void takeTheStage(bool muted, bool asAMove);
    /// "Your microphone is muted: Control Shift M to talk." or "… is on: Control Shift M to mute.",
    /// after `lead`.
    std::string micStateText(const std::string& lead, bool muted) const;
    /// The session asked the room for its track muted or not (a publish with that word, or a mute).
    void askedOwnTrack(bool muted, bool publish);
    void onActiveSpeakers(const std::vector<std::string>& identities);
    void announceLeft(const std::string& identity);
    void announceRaisedHand(const HangoutPerson& record);
    void announceStageMove(const std::string& identity, bool toStage);
    void playSoundThrottled(const std::string& name);

    // Events
    void onStateEvent(const realtime::HangoutStateEvent& event);
    void onRoleEvent(const realtime::HangoutRoleEvent& event);
    void onChatEvent(const realtime::HangoutChatEvent& event);
    void onClosedEvent(const realtime::HangoutClosedEvent& event);
    bool ofThisHangout(const std::string& hangoutId, std::string_view type) const;
    bool hasChatLine(const std::string& id) const;
    void addChatLine(ChatLine line);
    void act(const std::string& failure, sdk::Request request);

    // Audio
    std::optional<std::string> startCapture();
    void startPublishing(bool muted);
    void stopPublishing();
    void onPublishFailed(const std::string& reason);
    void applyMute();
    void pauseQuietCapture();
    void mixChanged();
    void updateEcho();
    std::string updateSources();
    void playSound(const std::string& name);

    // Diagnostics steps of tick
    void reportStatistics(TimePoint now);
    void watchSources();
    void checkHealth(TimePoint now);
    void watchSound(TimePoint now);
    void forgetSoundWatch();
    /// Someone present besides the member is unmuted: their sound is to come.
    bool someoneToHear() const;

    // Sound devices
    void listenToDevices();
    void onSoundDevice(const std::string& which, audio::DeviceNews news);
    void forgetLostDevices();

    Executor& m_executor;
    api::ApiClient& m_api;
    std::function<bool()> m_signedIn;
    std::function<std::string()> m_selfId;
    a11y::Announcer& m_announcer;
    std::function<bool()> m_playbackPlaying;
    std::function<void()> m_pausePlayback;
    const audio::SoundPack* m_sounds;
    const platform::Clock& m_clock;
    RoomFactory m_makeRoom;

    HangoutState m_state = HangoutState::Idle;
    std::string m_hangoutId;
    std::string m_title;
    std::string m_description;
    std::string m_ownerId;
    std::map<std::string, HangoutPerson> m_people;
    std::map<std::string, TimePoint> m_leaving;
    std::map<std::string, float> m_personVolumes;
    std::set<std::string> m_centredPeople;
    std::vector<ChatLine> m_chat;
    bool m_micMuted = true;
    bool m_publishing = false;
    /// The member heard that the hangout's state couldn't be read, and hasn't had a good read since.
    bool m_stateUnreadSaid = false;
    std::optional<bool> m_lastTrackMuted;
    /// The muted words of the session's own asks on its track (the publish's, then each mute and
    /// unmute) whose echo from the room has not come yet, oldest first: a word from the room that
    /// answers none of them is the server's.
    std::deque<bool> m_ownMuteAsks;
    HangoutAudioPrefs m_audioPrefs;
    /// Shared with a stage start on the pool: the engine's stage taps the echo canceller.
    std::shared_ptr<EchoPort> m_echo;
    std::unique_ptr<SendPort> m_send;
    bool m_sendExtras = false;
    std::shared_ptr<StagePort> m_stage;
    NoStage m_noStage;
    bool m_stageUp = false;
    std::shared_ptr<StageStart> m_stageStart; ///< a start on its way
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<MicPort> m_mic;
    std::unique_ptr<RtcRoom> m_room;
    CancelToken m_cancelToken;
    TimePoint m_connectedAt{};
    uint64_t m_reportedClipped = 0;
    TimePoint m_lastJoinLeaveSoundAt{};
    TimePoint m_lastStatsAt{};
    TimePoint m_lastHealthAt{};
    int m_rejoinAttempts = 0;
    /// When a sound that no longer got through last made this join's room be joined afresh.
    std::optional<TimePoint> m_soundRejoinAt;
    std::optional<TimePoint> m_rejoinAt;
    /// When the last teardown let a room go that may still be closing.
    std::optional<TimePoint> m_leftRoomAt;
    /// The member's mute when a rejoin began with the microphone published; restored at the reconnect,
    /// and turned over by Control Shift M meanwhile.
    std::optional<bool> m_muteBeforeRejoin;
    /// The member has heard this join's words on the microphone's state (a move to the stage's, or
    /// the ones said as the microphone was published on the stage).
    bool m_micStateSaid = false;
    /// A rejoin has connected and "Reconnected" waits for the sound to come (the sound watch says it).
    bool m_reconnectedPending = false;
    std::optional<TimePoint> m_levelReadAt; ///< the last read of micLevel, which keeps the capture awake
    static constexpr std::chrono::seconds kLevelReadWake{3};
    bool m_saidSoundServerDown = false;
    bool m_saidNoMedia = false;
    /// The sound watch: each voice's count of frames at the last tick, and when one last grew.
    std::map<std::string, uint64_t> m_soundSeen;
    TimePoint m_lastSoundAt{};
    bool m_soundExpected = false;
    bool m_soundStopped = false;
    std::string m_noSound;
    /// The hangout's devices lost with the sound server ("output", "microphone"), and whether the
    /// member heard so.
    std::set<std::string> m_lostDevices;
    bool m_saidDeviceLost = false;
    std::vector<Connection> m_realtime;
};

} // namespace sonvela::hangout
