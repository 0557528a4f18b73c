#pragma once
// What a room tells its delegate, on the backend's threads. Handlers not overridden ignore the event.
// Participant pointers are valid for the call only.

#include "hangout/rtc/media_types.h"
#include "hangout/rtc/participant.h"

#include <memory>
#include <string>
#include <vector>

namespace sonvela::rtc {

class Room;

struct ParticipantConnectedEvent {
    RemoteParticipant* participant = nullptr;
};
struct ParticipantDisconnectedEvent {
    RemoteParticipant* participant = nullptr;
    DisconnectReason reason = DisconnectReason::Unknown;
};
struct TrackPublishedEvent {
    std::shared_ptr<TrackPublication> publication;
    RemoteParticipant* participant = nullptr;
};
struct TrackUnpublishedEvent {
    std::shared_ptr<TrackPublication> publication;
    RemoteParticipant* participant = nullptr;
};
/// One of our own tracks was taken out of the room, not by us (the server took our right to publish).
struct LocalTrackUnpublishedEvent {
    std::shared_ptr<TrackPublication> publication;
    LocalParticipant* participant = nullptr;
};
/// Someone in the room receives one of our own tracks, for the first time since it was published.
struct LocalTrackSubscribedEvent {
    std::shared_ptr<TrackPublication> publication;
};
struct TrackSubscribedEvent {
    std::shared_ptr<Track> track;
    std::shared_ptr<TrackPublication> publication;
    RemoteParticipant* participant = nullptr;
};
struct TrackUnsubscribedEvent {
    std::shared_ptr<Track> track;
    std::shared_ptr<TrackPublication> publication;
    RemoteParticipant* participant = nullptr;
};
struct TrackMutedEvent {
    Participant* participant = nullptr;
    std::shared_ptr<TrackPublication> publication;
};
struct TrackUnmutedEvent {
    Participant* participant = nullptr;
    std::shared_ptr<TrackPublication> publication;
};
struct ActiveSpeakersChangedEvent {
    std::vector<Participant*> speakers;
};
struct ParticipantMetadataChangedEvent {
    Participant* participant = nullptr;
    std::string oldMetadata;
    std::string metadata;
};
struct ParticipantNameChangedEvent {
    Participant* participant = nullptr;
    std::string name;
};
struct DisconnectedEvent {
    DisconnectReason reason = DisconnectReason::Unknown;
};
struct ReconnectingEvent {};
struct ReconnectedEvent {};

class RoomDelegate {
public:
    virtual ~RoomDelegate() = default;
    virtual void onParticipantConnected(Room&, const ParticipantConnectedEvent&) {}
    virtual void onParticipantDisconnected(Room&, const ParticipantDisconnectedEvent&) {}
    virtual void onTrackPublished(Room&, const TrackPublishedEvent&) {}
    virtual void onTrackUnpublished(Room&, const TrackUnpublishedEvent&) {}
    virtual void onLocalTrackUnpublished(Room&, const LocalTrackUnpublishedEvent&) {}
    virtual void onLocalTrackSubscribed(Room&, const LocalTrackSubscribedEvent&) {}
    virtual void onTrackSubscribed(Room&, const TrackSubscribedEvent&) {}
    virtual void onTrackUnsubscribed(Room&, const TrackUnsubscribedEvent&) {}
    virtual void onTrackMuted(Room&, const TrackMutedEvent&) {}
    virtual void onTrackUnmuted(Room&, const TrackUnmutedEvent&) {}
    virtual void onActiveSpeakersChanged(Room&, const ActiveSpeakersChangedEvent&) {}
    virtual void onParticipantMetadataChanged(Room&, const ParticipantMetadataChangedEvent&) {}
    virtual void onParticipantNameChanged(Room&, const ParticipantNameChangedEvent&) {}
    virtual void onDisconnected(Room&, const DisconnectedEvent&) {}
    virtual void onReconnecting(Room&, const ReconnectingEvent&) {}
    virtual void onReconnected(Room&, const ReconnectedEvent&) {}
    /// The room's word on whether this participant may publish, when it changes.
    virtual void onLocalPermissionChanged(Room&, bool /*canPublish*/) {}
};

} // namespace sonvela::rtc
