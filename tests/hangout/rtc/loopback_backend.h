#pragma once
// An in-process backend for tests: rooms are kept by their address, and every room joined on one
// address hears the others. A test adds participants of its own, fires events from its own thread,
// feeds their tracks and reads what a room published. Events are delivered on the thread that
// causes them (a test's, or the publishing room's worker).

#include "hangout/rtc/backend.h"
#include "hangout/rtc/room.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sonvela::rtc {

/// The token a loopback room accepts: who joins, under which name. '|' may not occur in either.
std::string loopbackToken(const std::string& identity, const std::string& name);

class LoopbackSpace;

/// A participant that the test drives.
class LoopbackPeer {
public:
    LoopbackPeer(std::weak_ptr<LoopbackSpace> space, std::string identity)
        : m_space(std::move(space)), m_identity(std::move(identity)) {}

    const std::string& identity() const { return m_identity; }
    /// Publishes a microphone track; returns its id.
    std::string publishMic(bool muted = false);
    /// Publishes a track of any kind and source (a camera, a screen share); returns its id.
    std::string publishTrack(TrackKind kind, TrackSource source, bool muted = false);
    void unpublish(const std::string& sid);
    void setMuted(const std::string& sid, bool muted);
    /// Hands a frame to everyone reading this peer's microphone.
    void feed(const AudioFrame& frame);
    void setMetadata(const std::string& metadata);
    /// Leaves the room as a participant that disconnects.
    void leave();

private:
    std::weak_ptr<LoopbackSpace> m_space;
    std::string m_identity;
    std::string m_micSid;
};

/// Everyone on one address.
class LoopbackSpace : public std::enable_shared_from_this<LoopbackSpace> {
public:
    struct PublishedTrack {
        std::string sid;
        bool muted = false;
    };

    std::shared_ptr<LoopbackPeer> addParticipant(const std::string& identity, const std::string& name,
                                                 const std::string& metadata = "");
    /// Everyone present, rooms and peers, in the order they came.
    std::vector<std::string> identities() const;
    /// Ends the room of that identity for the reason, as the server would.
    void disconnect(const std::string& identity, DisconnectReason reason);
    void reconnecting(const std::string& identity);
    void reconnected(const std::string& identity);
    /// Tells every room who speaks, in this order.
    void setActiveSpeakers(const std::vector<std::string>& identities);
    void setMetadata(const std::string& identity, const std::string& metadata);
    /// Mutes or unmutes that identity's microphone track as the server does: everyone hears it,
    /// the track's own room too.
    void serverMuteMic(const std::string& identity, bool muted);
    /// Takes that identity's microphone track out of the room, as the server does when it takes the
    /// right to publish away: the others hear the track go, and its own room hears its own track's
    /// removal.
    void takeMicAway(const std::string& identity);
    /// Runs a delivery of the test's own making on the room of that identity; false when none.
    bool fire(const std::string& identity, const EventSink::Delivery& delivery);

    /// The microphone track that identity published, if any.
    std::optional<PublishedTrack> microphoneOf(const std::string& identity) const;
    /// Frames captured into that identity's microphone since it was published or last taken.
    std::vector<AudioFrame> takeFrames(const std::string& identity);

    /// A room hears when someone first receives a track it published (as soon as anyone else is
    /// there); while off it never does, as when the media server never took the track's sound in.
    void tellFirstSubscriptions(bool tell);
    /// While on, that identity's rooms hear of the tracks published (from now on, and those there
    /// when it joins) but never receive them, as a member whose library lost the negotiation would.
    void withholdTracksFrom(const std::string& identity, bool withhold);

    /// While held, joins wait; releasing lets them go on.
    void holdConnects(bool hold);
    /// Joins waiting in a hold now.
    int waitingJoins() const;
    /// The next count joins are refused.
    void refuseConnects(int count);
    int joins() const;

    /// Called after every departure (a room's or a peer's leave, a removal) on the thread that made
    /// it, with the identity and why: ClientInitiated when it left on its own. A test stands in for
    /// the server here, telling the service of the leave; blocking in it holds the leave, as a slow
    /// server would.
    using DepartureHook = std::function<void(const std::string& identity, DisconnectReason reason)>;
    void onDeparture(DepartureHook hook);

    /// Waits until the condition holds or the time is up; true when it holds.
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    friend class LoopbackBackend;
    friend class LoopbackSession;
    friend class LoopbackPeer;

    struct Publication {
        std::shared_ptr<TrackPublication> publication;
        std::shared_ptr<Track> remoteTrack;
        std::shared_ptr<FrameFeed> ownFeed; // a peer's; ended when it goes
        std::shared_ptr<FrameQueue> recorder;
        std::weak_ptr<LocalAudioTrack> localTrack; // a room's own microphone
        bool subscribedOnce = false;
    };
    struct Member {
        std::string identity;
        std::string name;
        std::shared_ptr<RemoteParticipant> view;
        std::shared_ptr<EventSink> sink; // null for a peer
        std::map<std::string, Publication> publications;
    };
    using MemberPtr = std::shared_ptr<Member>;

    MemberPtr admit(const std::string& identity, const std::string& name, const std::string& metadata,
                    std::shared_ptr<EventSink> sink);
    void remove(const MemberPtr& member, std::optional<DisconnectReason> toldThem);
    std::string publish(const MemberPtr& member, const std::shared_ptr<Track>& track, TrackSource source,
                        bool muted, std::shared_ptr<FrameFeed> ownFeed);
    void unpublish(const MemberPtr& member, const std::string& sid);
    bool withholdsFrom(const std::string& identity) const;
    void muteChanged(const std::string& identity, const std::string& sid, bool muted);
    void announceTracksTo(const MemberPtr& member);
    void tellFirstSubscription(const MemberPtr& owner, const std::string& sid);
    MemberPtr find(const std::string& identity) const;
    std::vector<MemberPtr> othersThan(const Member* member) const;
    void changed();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<MemberPtr> m_members;
    DepartureHook m_departed;
    bool m_tellSubscriptions = true;
    std::set<std::string> m_withheldFrom;
    bool m_hold = false;
    int m_waiting = 0;
    int m_refuse = 0;
    int m_joins = 0;
    int m_nextTrack = 0;
};

class LoopbackBackend final : public Backend {
public:
    bool carriesMedia() const override { return true; }
    std::shared_ptr<BackendSession> join(const std::string& url, const std::string& token,
                                         const RoomOptions& options,
                                         std::shared_ptr<EventSink> sink) override;
    /// The space of that address, made when there is none.
    std::shared_ptr<LoopbackSpace> space(const std::string& url);

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<LoopbackSpace>> m_spaces;
};

} // namespace sonvela::rtc
