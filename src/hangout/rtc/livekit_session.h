#pragma once
// One room joined through the LiveKit library. It mirrors the people and publications the library
// reports into the layer's participants and publications, turns the room's events into delegate
// calls through the room's sink, publishes the microphone (a native audio source, its local track,
// a capture tap on the room's source) and opens one audio stream per subscribed remote microphone,
// whose frames the client copies into that track's feed.
//
// Threads: join, publish, mute, unpublish and leave come from the room's worker; room events come
// from the client's dispatcher, one at a time; captures from the microphone pump. One mutex guards
// the mirror and the handles, never held across a request or a delegate call. Every handle the
// library hands over is dropped exactly once: a participant's, a remote publication's and those of
// events nothing here reads (data packets, byte and text streams, data tracks) at once, the rest
// when their track goes, at unpublish, or at leave.

#include "hangout/rtc/backend.h"
#include "hangout/rtc/livekit_client.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sonvela::lkffi {
class ConnectCallback_Result;
class RoomEvent;
class ParticipantInfo;
class TrackPublicationInfo;
} // namespace sonvela::lkffi

namespace sonvela::rtc::livekit {

class MicTap;

class Session final : public BackendSession,
                      public RoomListener,
                      public std::enable_shared_from_this<Session> {
public:
    /// Builds the room from a successful connect and starts listening to its events. The join's
    /// use of the library is the room's until it is left and its last handle dropped.
    static std::shared_ptr<Session> create(std::shared_ptr<Client> client, Client::Use use,
                                           std::shared_ptr<EventSink> sink,
                                           const lkffi::ConnectCallback_Result& joined,
                                           std::chrono::milliseconds requestTimeout,
                                           std::vector<std::string> secrets);

    Session(std::shared_ptr<Client> client, Client::Use use, std::shared_ptr<EventSink> sink,
            std::chrono::milliseconds requestTimeout, std::vector<std::string> secrets);
    ~Session() override;

    std::shared_ptr<LocalParticipant> local() override;
    std::vector<std::shared_ptr<RemoteParticipant>> participants() override;
    void start() override;
    void leave(DisconnectReason reason) override;
    std::shared_ptr<TrackPublication> publish(const std::shared_ptr<Track>& track,
                                              const TrackPublishOptions& options) override;
    void unpublish(const std::string& sid) override;

    void onRoomEvent(const lkffi::RoomEvent& event) override;

private:
    struct RemoteTrack {
        std::string identity;
        std::uint64_t trackHandle = 0;
        std::uint64_t streamHandle = 0;
        std::shared_ptr<Track> track;
        std::shared_ptr<FrameFeed> feed;
    };
    struct LocalTrack {
        std::string currentSid; ///< the library's; changes when it republishes after a reconnect
        std::uint64_t sourceHandle = 0;
        std::uint64_t trackHandle = 0;
        std::uint64_t publicationHandle = 0;
        std::shared_ptr<TrackPublication> publication;
        std::shared_ptr<AudioSource> source;
        std::weak_ptr<LocalAudioTrack> track;
        std::shared_ptr<MicTap> tap;
    };

    void adopt(const lkffi::ConnectCallback_Result& joined);
    void leaveRoom(DisconnectReason reason);
    void sendReady();
    void muteLocal(const std::string& sid, bool muted);
    void release(const RemoteTrack& track);
    void release(LocalTrack& track);
    /// Waits for the answer to a request with that async id that was just sent.
    std::shared_ptr<Pending> send(const lkffi::FfiRequest& request, std::uint64_t asyncId,
                                  std::string* error);
    /// A request and a drop of this room's run of the library: none reaches a later run.
    bool call(const lkffi::FfiRequest& request, lkffi::FfiResponse* response, std::string* error);
    void drop(std::uint64_t handle);

    std::shared_ptr<RemoteParticipant> remoteLocked(const std::string& identity) const;
    std::shared_ptr<Participant> participantLocked(const std::string& identity) const;

    void participantConnected(const lkffi::RoomEvent& event);
    void participantDisconnected(const lkffi::RoomEvent& event);
    void trackPublished(const lkffi::RoomEvent& event);
    void trackUnpublished(const lkffi::RoomEvent& event);
    void trackSubscribed(const lkffi::RoomEvent& event);
    void trackUnsubscribed(const lkffi::RoomEvent& event);
    void trackMuted(const std::string& identity, const std::string& sid, bool muted);
    void activeSpeakers(const lkffi::RoomEvent& event);
    void metadataChanged(const lkffi::RoomEvent& event);
    void nameChanged(const lkffi::RoomEvent& event);
    void localTrackRepublished(const lkffi::RoomEvent& event);
    void localTrackSubscribed(const lkffi::RoomEvent& event);
    /// Our tracks the server took out of the room: every one (`onlySid` null), or the one of that id.
    void withdrawLocalTracks(const std::string* onlySid);
    void permissionChanged(const lkffi::RoomEvent& event);

    const std::shared_ptr<Client> m_client;
    const std::uint64_t m_run; ///< the run of the library the room was joined in
    Client::Use m_use;         ///< given back by the leave, after its last drop
    const std::shared_ptr<EventSink> m_sink;
    const std::chrono::milliseconds m_requestTimeout;
    const std::vector<std::string> m_secrets;

    mutable std::mutex m_mutex;
    std::uint64_t m_roomHandle = 0;
    std::uint64_t m_localHandle = 0;
    std::shared_ptr<LocalParticipant> m_local;
    std::vector<std::shared_ptr<RemoteParticipant>> m_remotes;
    std::map<std::string, RemoteTrack> m_remoteTracks; ///< by track id
    std::map<std::string, LocalTrack> m_localTracks;   ///< by the id first published
    bool m_ready = false;
    bool m_left = false;
    /// What the library last said of our right to publish; a library that says nothing allows it.
    bool m_canPublish = true;
    std::condition_variable m_permissionChanged;
};

} // namespace sonvela::rtc::livekit
