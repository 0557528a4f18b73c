#pragma once
// The connection to one hangout's room. Every call that can block on the room layer runs on the
// room's own worker, one command at a time in the order given; events come back as callbacks on
// the UI thread, and never once the room's destruction has begun. The destructor hands the close
// to the worker and returns: a room closes behind its window (a test may ask it to wait).

#include "hangout/rtc/media_types.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace sonvela {
class Executor;
}

namespace sonvela::rtc {
class Backend;
}

namespace sonvela::hangout {

class Voice;

/// A remote participant as the room reports it.
struct RtcPerson {
    std::string identity;
    std::string name;
    std::string metadata; ///< the participant's metadata text (JSON, or empty)
    bool hasMic = false;
    bool micMuted = true; ///< true also when there is no microphone
};

/// Why a room ended without our asking.
enum class RoomEnd : int { Kicked = 0, JoinedElsewhere = 1, HangoutEnded = 2, ConnectionLost = 3 };

/// The end a disconnect reason stands for: 2 joined elsewhere, 4 kicked, 5 and 10 ended, else lost.
RoomEnd roomEndOf(rtc::DisconnectReason reason);

class RtcRoom {
public:
    struct IceServer {
        std::string url;
        std::string username;
        std::string credential;
    };

    /// What the room tells the session; each may be empty, each runs on the UI thread.
    struct Callbacks {
        std::function<void(bool ok)> connected;
        std::function<void(const RtcPerson& person, bool alreadyHere)> personJoined;
        std::function<void(const std::string& identity)> personLeft;
        std::function<void(const std::string& identity, const std::string& metadata)> metadataChanged;
        /// Another participant's microphone; the member's own goes to ownMicMuted.
        std::function<void(const std::string& identity, bool muted)> muteChanged;
        /// The member's own microphone track was muted or unmuted, by the member or by the server.
        std::function<void(bool muted)> ownMicMuted;
        /// The server took the member's microphone track out of the room (the right to publish went).
        std::function<void()> ownMicRemoved;
        std::function<void(const std::vector<std::string>& identities)> activeSpeakers;
        std::function<void(const std::string& identity)> trackPlayable;
        std::function<void(const std::string& identity)> trackStopped;
        std::function<void(bool reconnecting)> reconnecting;
        std::function<void(RoomEnd reason)> ended;
        /// Another participant's microphone was published and, the wait for a listener later, with
        /// the room connected all along, still doesn't reach the member. Told once per publication.
        std::function<void(const std::string& identity)> voiceUnreached;
        /// The member's microphone, published once more after reaching nobody, still reaches nobody.
        std::function<void()> micUnreached;
        /// The microphone was not published; the reason is the room layer's, in lower case.
        std::function<void(const std::string& reason)> publishFailed;
    };

    /// The room layer's backend (the process default when null) and how long the destructor waits
    /// for the close; by default not at all, since it runs on the UI thread.
    struct Options {
        std::shared_ptr<rtc::Backend> backend;
        std::chrono::milliseconds closeWait{0};
        /// How long a publish waits for a right to publish that is on its way (a move to the stage
        /// reaches the session before the media server grants it) before it counts as refused.
        std::chrono::milliseconds rightWait{5000};
        /// How long the microphone may send, with others in the room, before someone receives it;
        /// then it is published once more. The library can leave a track out of its offer when the
        /// publish meets a negotiation the server asked for, and nothing would send it again.
        /// Another participant's published microphone gets as long to reach the member: the same
        /// lost negotiation leaves the member deaf to it, and the server doesn't ask again.
        std::chrono::milliseconds heardWait{10000};
    };

    /// Starts the worker; throws std::system_error when it cannot.
    RtcRoom(Executor& executor, Callbacks callbacks, Options options);
    RtcRoom(Executor& executor, Callbacks callbacks);
    ~RtcRoom();
    RtcRoom(const RtcRoom&) = delete;
    RtcRoom& operator=(const RtcRoom&) = delete;

    void connect(std::string url, std::string token, std::vector<IceServer> iceServers);
    void disconnect();
    /// Publishes the microphone, muted or not from the start.
    void publishMic(bool muted = false);
    void unpublishMic();
    /// Only the last of several asks still waiting reaches the room: the library's words to the server
    /// for two mutes in a row can change places.
    void setMicMuted(bool muted);
    void attachVoice(const std::string& identity, std::shared_ptr<Voice> voice);
    void detachVoice(const std::string& identity);
    /// On the microphone pump: hands one chunk of micChannels() interleaved samples per frame on.
    void pushMic(const int16_t* samples, std::size_t frames);
    /// When the last chunk with sound was pushed; the clock's zero when none was.
    std::chrono::steady_clock::time_point lastMicSound() const;
    static int micChannels() { return 2; }
    /// False when the backend joins rooms without sound.
    bool carriesMedia() const;
    /// Why the backend carries no sound, as one sentence for the member; may be empty.
    std::string silenceReason() const;

    struct State;

private:
    void enqueue(std::function<void()> command);

    std::chrono::milliseconds m_closeWait;
    std::future<void> m_workerDone;
    std::shared_ptr<State> state;
};

/// Starts the room layer once per process.
void startSdk();
/// At exit: ends the room layer unless a room is still closing after `limit`.
void shutdownSdk(std::chrono::milliseconds limit = std::chrono::seconds(1));
/// Rooms whose destruction began and whose worker has not ended.
int roomsClosing();

} // namespace sonvela::hangout
