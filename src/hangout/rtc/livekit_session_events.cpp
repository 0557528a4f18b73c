// What happens in the room, as the library tells it, mirrored and handed to the room's delegate.
#include "hangout/rtc/livekit_session.h"

#include "hangout/rtc/audio_source.h"
#include "hangout/rtc/livekit_mic_tap.h"
#include "hangout/rtc/livekit_values.h"
#include "hangout/rtc/room.h"

#include "livekit_ffi.pb.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>

namespace sonvela::rtc::livekit {
namespace {

// The room's remote voices are read at this rate and channel count.
constexpr std::uint32_t kStreamRate = 48000;
constexpr std::uint32_t kStreamChannels = 2;

} // namespace

// The caller holds m_mutex. Null means nobody of that identity is mirrored; a found participant is
// returned as an owning pointer, so it outlives a removal from m_remotes once the mutex is let go.
std::shared_ptr<RemoteParticipant> Session::remoteLocked(const std::string& identity) const {
    for (const auto& participant : m_remotes)
        if (participant->identity() == identity)
            return participant;
    return nullptr;
}

// The caller holds m_mutex. We are looked for first, so events that can concern either side, such
// as mutes, speakers, names and metadata, need no case of their own.
std::shared_ptr<Participant> Session::participantLocked(const std::string& identity) const {
    if (m_local && m_local->identity() == identity)
        return m_local;
    return remoteLocked(identity);
}

// The handlers share one shape: change or look up the mirror under the mutex, let it go, then
// deliver. The delivered lambdas capture locals by reference and the events carry raw participant
// pointers, so the code counts on deliver() running the lambda before it returns, while the
// handler's shared_ptrs still hold those objects.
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
        // The delegate is told and nothing else happens here: tracks, handles and the use of the
        // library stay until leave() is called.
        const DisconnectedEvent ended{reasonOf(event.disconnected().reason())};
        m_sink->deliver([&](Room& room, RoomDelegate& delegate) { delegate.onDisconnected(room, ended); });
        break;
    }
    case Event::kReconnecting:
        // The mirror is left as it is through a reconnect; a changed id of our own track arrives
        // separately, as a republished event.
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
    case Event::kLocalTrackSubscribed:
        localTrackSubscribed(event);
        break;
    case Event::kLocalTrackUnpublished:
        // Passing the id limits the withdrawal to that one track; permissionChanged passes null
        // for all of them.
        withdrawLocalTracks(&event.local_track_unpublished().publication_sid());
        break;
    case Event::kParticipantPermissionChanged:
        permissionChanged(event);
        break;
    default:
        // Nothing here reads the rest; what they hand over goes back at once.
        drop(unreadHandleOf(event));
        break;
    }
}

void Session::participantConnected(const lkffi::RoomEvent& event) {
    const auto& owned = event.participant_connected().info();
    // Dropped ahead of the m_left check, so the handle goes back even when the room was left in
    // the meantime.
    drop(owned.handle().id());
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

// Someone's going ends their tracks too: entries are matched by the identity stored at
// subscription and released here, without an unsubscribed call to the delegate for each. Should
// the library still report such a track as unsubscribed later, trackUnsubscribed finds no entry
// and returns, so no handle is dropped twice.
void Session::participantDisconnected(const lkffi::RoomEvent& event) {
    const auto& gone = event.participant_disconnected();
    std::shared_ptr<RemoteParticipant> participant;
    std::vector<RemoteTrack> tracks;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        participant = remoteLocked(gone.participant_identity());
        // For an identity that isn't mirrored this is null and erases nothing, as m_remotes holds
        // no null entries. The tracks below are still collected and released.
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
    // Released after the delivery and with the mutex free, since release() calls into the client
    // and ends the feed.
    for (const auto& track : tracks)
        release(track);
}

// The publication's handle goes before the early returns, so it is given back even for a room
// already left or a participant nobody knows. In those cases the delegate isn't told.
void Session::trackPublished(const lkffi::RoomEvent& event) {
    const auto& published = event.track_published();
    drop(published.publication().handle().id());
    auto publication = publicationOf(published.publication().info());
    std::shared_ptr<RemoteParticipant> participant;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        participant = remoteLocked(published.participant_identity());
        if (!participant)
            return;
        // Added under the mutex, because other handlers look publications up under it, and before
        // the delivery, so the delegate already finds the publication on the participant.
        participant->addPublication(publication);
    }
    m_sink->deliver([&](Room& room, RoomDelegate& delegate) {
        delegate.onTrackPublished(room, TrackPublishedEvent{publication, participant.get()});
    });
}

// Removes the publication alone. An open stream for the track stays in m_remoteTracks until the
// track is unsubscribed, its participant goes or the room is left.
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
        // `const auto` makes this a copy, so the iterator stays valid when removePublication()
        // changes the participant's own map.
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

// Works in three steps: look up the participant and publication under the mutex, open the stream
// without it, then store the entry under it again. The library's track handle sits in `entry` from
// the start, and every way out either stores the entry or releases it.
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
    // Null both when the room was left and when the identity is unknown. No stream is open yet, so
    // the release has just the track handle to give back.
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
        // When the stream can't be opened, the feed stays null and the stream handle 0. The track
        // is still made, stored and handed to the delegate, just without a feed.
        if (call(request, &response, &error)) {
            entry.streamHandle = response.new_audio_stream().stream().handle().id();
            entry.feed = std::make_shared<FrameFeed>();
            // The stream handle is the key under which release() later takes the feed off the
            // client again.
            m_client->addStream(entry.streamHandle, entry.feed);
        } else {
            spdlog::warn("hangout: couldn't open the voice of {}: {}", entry.identity, error);
        }
    }
    entry.track = std::make_shared<Track>(info.name(), kindOf(info.kind()), entry.feed);
    std::optional<RemoteTrack> replaced;
    bool left = false;
    {
        // The room may have been left while the stream was being opened. leaveRoom() has then
        // already emptied m_remoteTracks, so an entry stored now would miss its release; it is
        // released below instead.
        std::lock_guard lock(m_mutex);
        left = m_left;
        if (!left) {
            // A second subscription with the same track id takes the place of the first. The old
            // entry is moved out before the slot is overwritten and released after the mutex is
            // free, so its stream and handles aren't lost.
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
    // Without a known publication there is nothing to tell the delegate, but the entry stays
    // stored so that its track handle is dropped when the track goes.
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
        // Erasing under the mutex decides who releases: of this handler, participantDisconnected
        // and leaveRoom, the one that takes the entry out of the map drops its handles.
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
    // Comes after the delegate has heard, so the track's feed hasn't been ended from here while
    // the delegate is being told. It also runs when the participant or publication is no longer
    // known.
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
        // m_local is set until the room is left, so an unknown identity, which gives null, doesn't
        // pass for us here. It falls through to the cast, which yields null as well, and ends at
        // the check below.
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
    // Set before the delivery, so a delegate that reads the publication sees the state it is being
    // told about.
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
        // The library's order is kept and identities that aren't mirrored are skipped. With nobody
        // left the list is empty and still delivered, which is how the delegate learns that the
        // talking stopped.
        for (const auto& identity : event.active_speakers_changed().participant_identities())
            if (auto participant = participantLocked(identity))
                speakers.push_back(std::move(participant));
    }
    ActiveSpeakersChangedEvent changed;
    // The event holds raw pointers; `speakers` owns the participants and has to live until the
    // delivery is over.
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
    // Copied before the new value is set, as the event carries both. Room events come one at a
    // time, so no other event changes the metadata between these two lines.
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
    // Unlike a metadata change, the event carries no old value, so the name can be replaced
    // straight away.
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
    // Taken as surplus until it proves to be the one we hold. Holding handle 7 and told 7, surplus
    // becomes 0 and nothing is dropped; holding 7 and told 9, the 9 is dropped and the 7 stays
    // ours. An unknown previous id leaves the handle surplus as well.
    std::uint64_t surplus = republished.publication_handle();
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        for (auto& [first, mine] : m_localTracks)
            if (mine.currentSid == republished.previous_sid()) {
                // The map key stays the id first published and just currentSid moves on. A track
                // published as A and republished as B is still found under A, while events that
                // name B match by currentSid, which is why the handlers scan instead of calling
                // find().
                mine.currentSid = republished.info().sid();
                if (mine.publicationHandle == surplus)
                    surplus = 0;
            }
    }
    drop(surplus);
}

void Session::localTrackSubscribed(const lkffi::RoomEvent& event) {
    const auto& sid = event.local_track_subscribed().track_sid();
    std::shared_ptr<TrackPublication> publication;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        // Tracks no longer in the map, such as one already withdrawn, match nothing, and the
        // delegate isn't told.
        for (const auto& [first, mine] : m_localTracks)
            if (mine.currentSid == sid) {
                publication = mine.publication;
                break;
            }
    }
    if (!publication)
        return;
    m_sink->deliver([&](Room& room, RoomDelegate& delegate) {
        delegate.onLocalTrackSubscribed(room, LocalTrackSubscribedEvent{publication});
    });
}

// The server took our tracks out of the room: with the right to publish (a move off the stage),
// which is how the library tells it, or one by one, should the library tell that. What we hold of
// them goes, the library lets go of what it still keeps of a track taken by name (so no reconnect
// of its own publishes it again), and the delegate hears each is gone. Our own unpublish never
// comes here: it took the track out of m_localTracks first.
void Session::withdrawLocalTracks(const std::string* onlySid) {
    // The tracks are taken out of the map under the mutex and handled after it is free, because
    // closing a tap can wait for a capture and the rest sends requests and calls the delegate.
    // `local` keeps our participant alive for the raw pointer in the event, even if a leave resets
    // m_local meanwhile.
    std::vector<LocalTrack> gone;
    std::shared_ptr<LocalParticipant> local;
    std::uint64_t localHandle = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_left)
            return;
        for (auto it = m_localTracks.begin(); it != m_localTracks.end();) {
            if (!onlySid || it->second.currentSid == *onlySid) {
                gone.push_back(std::move(it->second));
                it = m_localTracks.erase(it);
            } else {
                ++it;
            }
        }
        local = m_local;
        localHandle = m_localHandle;
    }
    for (auto& track : gone) {
        spdlog::info("hangout: the server took the microphone's track out of the room");
        // Closed before the handles can go, so that no capture is still using the source handle
        // when it is dropped.
        track.tap->close();
        track.source->setTap(nullptr);
        if (auto audio = track.track.lock())
            audio->bindPublication(nullptr, nullptr);
        // With an id given, the library has itself reported the track unpublished, so there is no
        // unpublish to ask for and the handles are dropped right below.
        if (!onlySid) {
            // Not waited for here, on the room's events: the handles go when its answer comes.
            const auto asyncId = m_client->nextAsyncId();
            lkffi::FfiRequest request;
            auto* unpublishing = request.mutable_unpublish_track();
            unpublishing->set_local_participant_handle(localHandle);
            unpublishing->set_track_sid(track.currentSid);
            unpublishing->set_stop_on_unpublish(true);
            unpublishing->set_request_async_id(asyncId);
            std::string error;
            auto pending = send(request, asyncId, &error);
            // A copy made before the handles are zeroed below, so the callback has the real ones.
            // It sits behind a shared_ptr because release() writes to the entry, which a by-value
            // capture in a non-mutable lambda wouldn't allow. `self` keeps the session alive until
            // the answer.
            const auto held = std::make_shared<LocalTrack>(track);
            // A deadline of now makes this a look rather than a wait. False means no answer yet:
            // the callback has the handles, and zeroing ours leaves release() below nothing to
            // drop. If the answer is already in, or the request was refused, ours keep their
            // values and release() drops them. Either way one side drops them.
            if (pending && !pending->wait(std::chrono::steady_clock::now(),
                                          [self = shared_from_this(), held](const lkffi::FfiEvent&) {
                                              self->release(*held);
                                          })) {
                track.publicationHandle = track.trackHandle = track.sourceHandle = 0;
            }
        }
        release(track);
        const auto publication = track.publication;
        m_sink->deliver([&](Room& room, RoomDelegate& delegate) {
            delegate.onLocalTrackUnpublished(room, LocalTrackUnpublishedEvent{publication, local.get()});
        });
    }
}

void Session::permissionChanged(const lkffi::RoomEvent& event) {
    const auto& changed = event.participant_permission_changed();
    bool canPublish = false;
    {
        std::lock_guard lock(m_mutex);
        // Other people's permissions are reported by the same event and are ignored here.
        if (m_left || !m_local || m_local->identity() != changed.participant_identity())
            return;
        // A missing permission counts as allowed, as in adopt(). So one with can_publish false
        // withdraws all our tracks below, while an absent one withdraws nothing.
        canPublish = m_canPublish = !changed.has_permission() || changed.permission().can_publish();
    }
    // m_canPublish was changed under the mutex, so a thread woken here reads the new value once it
    // has the mutex.
    m_permissionChanged.notify_all();
    // Done before the permission is delivered, so the delegate hears of each lost track first and
    // of the lost right after that.
    if (!canPublish)
        withdrawLocalTracks(nullptr);
    // A publish that was refused for want of the right goes again once it comes.
    m_sink->deliver(
        [&](Room& room, RoomDelegate& delegate) { delegate.onLocalPermissionChanged(room, canPublish); });
}

} // namespace sonvela::rtc::livekit
