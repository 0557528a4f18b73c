/*
 * Plays a room server inside the process: the backend keeps one space per address, and join turns
 * a token into a member of that space and hands back a session for it. Sessions and scripted peers
 * act on the space, which updates its records and delivers matching events to the sinks of the
 * members concerned. Members, publications and counters are guarded by the space's mutex; what an
 * event needs is copied or moved out under it, and delivery runs after release so that a delegate
 * can call back in. Many delivery lambdas capture locals by reference, so deliver must be done
 * with them before it returns.
 */
#include "hangout/rtc/loopback_backend.h"

#include "hangout/rtc/process.h"

#include <algorithm>
#include <stdexcept>

namespace sonvela::rtc {
namespace {

constexpr const char* kTokenPrefix = "lb1|";
// A minute of 10 ms frames: enough for a test to read what a room sent.
constexpr std::size_t kRecorderFrames = 6000;

// Splits "lb1|alice|Al" into identity "alice" and name "Al". The name may be missing: "lb1|alice"
// passes with an empty name, while an empty identity or a further bar in the name fails. The two
// outputs may already be written when it returns false, so use them only on true.
bool parseToken(const std::string& token, std::string& identity, std::string& name) {
    const std::string prefix = kTokenPrefix;
    if (token.rfind(prefix, 0) != 0)
        return false;
    const auto rest = token.substr(prefix.size());
    const auto bar = rest.find('|');
    identity = rest.substr(0, bar);
    name = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    return !identity.empty() && name.find('|') == std::string::npos;
}

} // namespace

// Builds what parseToken reads. Nothing is escaped here: a bar inside the identity or the name, as
// in identity "a|b" with name "c", gives "lb1|a|b|c", which parseToken turns down.
std::string loopbackToken(const std::string& identity, const std::string& name) {
    return kTokenPrefix + identity + "|" + name;
}

// One room joined on a space; the room's LocalParticipant publishes through it.
class LoopbackSession final : public BackendSession, public std::enable_shared_from_this<LoopbackSession> {
public:
    LoopbackSession(std::shared_ptr<LoopbackSpace> space, LoopbackSpace::MemberPtr member)
        : m_space(std::move(space)), m_member(std::move(member)) {}
    // Dropping the last reference leaves the room too; after an explicit leave this does nothing,
    // because m_left is already set.
    ~LoopbackSession() override { leave(DisconnectReason::ClientInitiated); }

    // Made on first use because weak_from_this is still empty while the constructor runs. Once the
    // session has left, the result is null and no new participant is made.
    std::shared_ptr<LocalParticipant> local() override {
        std::lock_guard lock(m_mutex);
        if (!m_local && !m_left)
            m_local =
                std::make_shared<LocalParticipant>(m_member->identity, m_member->name, weak_from_this());
        return m_local;
    }
    std::vector<std::shared_ptr<RemoteParticipant>> participants() override {
        std::vector<std::shared_ptr<RemoteParticipant>> out;
        for (const auto& other : m_space->othersThan(m_member.get()))
            out.push_back(other->view);
        return out;
    }
    // Joining does not tell the newcomer about tracks that already exist; this call does, so it
    // belongs after join, when the caller is ready for events.
    void start() override { m_space->announceTracksTo(m_member); }
    // Only the first call gets past m_left. The reason is not used: passing nullopt to remove
    // means the member's own delegate gets no onDisconnected for a departure it asked for.
    void leave(DisconnectReason) override {
        {
            std::lock_guard lock(m_mutex);
            if (m_left)
                return;
            m_left = true;
            m_local.reset();
        }
        m_space->remove(m_member, std::nullopt);
    }
    // Publishes through the space, then ties an audio track's mute switch to the new publication.
    // Throws std::runtime_error if the session has left, or if the space no longer has a member of
    // this identity, which can happen through disconnect without m_left being set.
    std::shared_ptr<TrackPublication> publish(const std::shared_ptr<Track>& track,
                                              const TrackPublishOptions& options) override {
        {
            std::lock_guard lock(m_mutex);
            if (m_left)
                throw std::runtime_error("the room was left");
        }
        if (!m_space->find(m_member->identity))
            throw std::runtime_error("not in the room");
        // Null for a track that is not a LocalAudioTrack; such a track is published unmuted and
        // gets no mute callback.
        auto audio = std::dynamic_pointer_cast<LocalAudioTrack>(track);
        const bool muted = audio && audio->muted();
        // The null ownFeed marks the feed as the caller's: the space ends only feeds handed over
        // in that argument, so this track's feed stays open after unpublish or leave.
        const auto sid =
            m_space->publish(m_member, track, options.source.value_or(TrackSource::Unknown), muted, nullptr);
        std::shared_ptr<TrackPublication> publication;
        {
            // The publications map belongs to the space's lock, not to this session's m_mutex. The
            // scope closes before bindPublication, whose callback leads to muteChanged, which
            // takes the same lock.
            std::lock_guard lock(m_space->m_mutex);
            auto& entry = m_member->publications.at(sid);
            publication = entry.publication;
            entry.localTrack = audio;
        }
        if (audio) {
            // The callback lives in the caller's track, so it holds the space weakly and copies
            // the identity and sid. A track that outlives the room then neither keeps the space
            // alive nor reaches a dead session; its mute changes just go nowhere.
            std::weak_ptr<LoopbackSpace> space = m_space;
            audio->bindPublication(publication, [space, identity = m_member->identity, sid](bool nowMuted) {
                if (auto live = space.lock())
                    live->muteChanged(identity, sid, nowMuted);
            });
        }
        return publication;
    }
    // The space ignores an unknown sid, so the check here is what makes the caller get an
    // exception for one.
    void unpublish(const std::string& sid) override {
        {
            std::lock_guard lock(m_space->m_mutex);
            if (!m_member->publications.count(sid))
                throw std::runtime_error("no such track");
        }
        m_space->unpublish(m_member, sid);
    }

private:
    std::shared_ptr<LoopbackSpace> m_space;
    LoopbackSpace::MemberPtr m_member;
    // Guards m_local and m_left. It is released before calls into the space, whose deliveries may
    // come back to this session.
    std::mutex m_mutex;
    std::shared_ptr<LocalParticipant> m_local;
    bool m_left = false;
};

// ---- the space ----

LoopbackSpace::MemberPtr LoopbackSpace::find(const std::string& identity) const {
    std::lock_guard lock(m_mutex);
    for (const auto& member : m_members)
        if (member->identity == identity)
            return member;
    return nullptr;
}

// Returns a snapshot in join order, so callers can deliver events while members come and go. Like
// find, it takes the lock.
std::vector<LoopbackSpace::MemberPtr> LoopbackSpace::othersThan(const Member* member) const {
    std::lock_guard lock(m_mutex);
    std::vector<MemberPtr> out;
    for (const auto& other : m_members)
        if (other.get() != member)
            out.push_back(other);
    return out;
}

// Wakes both waitFor and joins held in LoopbackBackend::join, which share this condition variable;
// each checks its own condition again.
void LoopbackSpace::changed() {
    m_changed.notify_all();
}

// Adds a member and tells the others. A null sink makes a peer that is seen by others but receives
// no events. Tracks already in the room are not announced to the newcomer here.
LoopbackSpace::MemberPtr LoopbackSpace::admit(const std::string& identity, const std::string& name,
                                              const std::string& metadata, std::shared_ptr<EventSink> sink) {
    // One identity is in a room once: an earlier room of it is told it joined elsewhere.
    if (auto earlier = find(identity))
        remove(earlier, earlier->sink ? std::optional(DisconnectReason::DuplicateIdentity) : std::nullopt);
    auto member = std::make_shared<Member>();
    member->identity = identity;
    member->name = name;
    member->view = std::make_shared<RemoteParticipant>(identity, name, metadata);
    member->sink = std::move(sink);
    {
        // Listed before the others are told, so a delegate that asks for the participants during
        // onParticipantConnected finds the newcomer.
        std::lock_guard lock(m_mutex);
        m_members.push_back(member);
    }
    for (const auto& other : othersThan(member.get()))
        if (other->sink)
            other->sink->deliver([&](Room& room, RoomDelegate& delegate) {
                delegate.onParticipantConnected(room, ParticipantConnectedEvent{member->view.get()});
            });
    changed();
    return member;
}

// Takes a member out, with its tracks. A value in toldThem is delivered to the member's own sink
// as the disconnect reason; nullopt leaves that sink untold and gives the departure hook
// ClientInitiated. Others see each track go before the participant itself.
void LoopbackSpace::remove(const MemberPtr& member, std::optional<DisconnectReason> toldThem) {
    std::map<std::string, Publication> publications;
    {
        std::lock_guard lock(m_mutex);
        // Matches the pointer, not the identity: an old session that leaves late must not remove
        // the newer member that took over its identity. Not finding it also makes a second removal
        // silent.
        const auto it = std::find(m_members.begin(), m_members.end(), member);
        if (it == m_members.end())
            return;
        m_members.erase(it);
        publications = std::move(member->publications);
        // A moved-from map is valid but its contents are unspecified, so it is emptied explicitly.
        member->publications.clear();
    }
    if (toldThem && member->sink)
        member->sink->deliver([&](Room& room, RoomDelegate& delegate) {
            delegate.onDisconnected(room, DisconnectedEvent{*toldThem});
        });
    const auto others = othersThan(member.get());
    for (auto& [sid, entry] : publications) {
        member->view->removePublication(sid);
        for (const auto& other : others)
            if (other->sink)
                other->sink->deliver([&](Room& room, RoomDelegate& delegate) {
                    delegate.onTrackUnsubscribed(
                        room,
                        TrackUnsubscribedEvent{entry.remoteTrack, entry.publication, member->view.get()});
                    delegate.onTrackUnpublished(room,
                                                TrackUnpublishedEvent{entry.publication, member->view.get()});
                });
        // Set only for a peer's audio track, whose feed was made for it in publishTrack.
        if (entry.ownFeed)
            entry.ownFeed->end();
    }
    for (const auto& other : others)
        if (other->sink)
            other->sink->deliver([&](Room& room, RoomDelegate& delegate) {
                delegate.onParticipantDisconnected(
                    room,
                    ParticipantDisconnectedEvent{member->view.get(), DisconnectReason::ClientInitiated});
            });
    changed();
    // The hook is copied under the lock and called outside it, so it may use the space or replace
    // itself through onDeparture.
    DepartureHook departed;
    {
        std::lock_guard lock(m_mutex);
        departed = m_departed;
    }
    if (departed)
        departed(member->identity, toldThem.value_or(DisconnectReason::ClientInitiated));
}

// Holds one hook at a time: a new one replaces the last, and an empty one turns the notice off. It
// runs for peers as well as for sessions.
void LoopbackSpace::onDeparture(DepartureHook hook) {
    std::lock_guard lock(m_mutex);
    m_departed = std::move(hook);
}

// Registers a track and returns its sid. The counter is shared by the whole space, so sids do not
// repeat between members: with m_nextTrack at 4 the next is "TR_5". Pass ownFeed only if the space
// should end the feed when the track goes.
std::string LoopbackSpace::publish(const MemberPtr& member, const std::shared_ptr<Track>& track,
                                   TrackSource source, bool muted, std::shared_ptr<FrameFeed> ownFeed) {
    Publication entry;
    std::string sid;
    {
        std::lock_guard lock(m_mutex);
        sid = "TR_" + std::to_string(++m_nextTrack);
    }
    entry.publication = std::make_shared<TrackPublication>(
        sid, track->name(), static_cast<TrackKind>(track->kind()), source, muted);
    // Receivers get their own Track object around the same feed, so they hear the same frames
    // without holding the publisher's track.
    entry.remoteTrack =
        std::make_shared<Track>(track->name(), static_cast<TrackKind>(track->kind()), track->feed());
    entry.ownFeed = std::move(ownFeed);
    // The recorder is attached whether or not anybody else is in the room, and is what takeFrames
    // reads. A track without a feed gets none.
    if (track->feed()) {
        entry.recorder = std::make_shared<FrameQueue>(kRecorderFrames);
        track->feed()->attach(entry.recorder);
    }
    {
        // Stored before any event goes out, since tellFirstSubscription looks the sid up and a
        // delegate may act on the track at once.
        std::lock_guard lock(m_mutex);
        member->publications[sid] = entry;
    }
    member->view->addPublication(entry.publication);
    for (const auto& other : othersThan(member.get()))
        if (other->sink) {
            // Read before delivery because it takes the lock. A withheld member still learns that
            // the track is published but is not subscribed to it.
            const bool withheld = withholdsFrom(other->identity);
            other->sink->deliver([&](Room& room, RoomDelegate& delegate) {
                delegate.onTrackPublished(room, TrackPublishedEvent{entry.publication, member->view.get()});
                if (!withheld)
                    delegate.onTrackSubscribed(
                        room, TrackSubscribedEvent{entry.remoteTrack, entry.publication, member->view.get()});
            });
        }
    // Another member of any kind counts as a listener here, including a peer without a sink.
    if (!othersThan(member.get()).empty())
        tellFirstSubscription(member, sid);
    changed();
    return sid;
}

// Tells the owner at most once per publication that its track is heard. subscribedOnce is set in
// the same locked step as the test, so two listeners arriving together cause one event. While
// telling is switched off the flag stays unset, so a later listener can still trigger it.
void LoopbackSpace::tellFirstSubscription(const MemberPtr& owner, const std::string& sid) {
    std::shared_ptr<TrackPublication> publication;
    {
        std::lock_guard lock(m_mutex);
        const auto it = owner->publications.find(sid);
        if (!m_tellSubscriptions || !owner->sink || it == owner->publications.end() ||
            it->second.subscribedOnce)
            return;
        it->second.subscribedOnce = true;
        publication = it->second.publication;
    }
    owner->sink->deliver([&](Room& room, RoomDelegate& delegate) {
        delegate.onLocalTrackSubscribed(room, LocalTrackSubscribedEvent{publication});
    });
}

void LoopbackSpace::tellFirstSubscriptions(bool tell) {
    std::lock_guard lock(m_mutex);
    m_tellSubscriptions = tell;
}

// Takes effect for tracks published or announced from now on. Subscriptions already delivered
// stay, and lifting it does not deliver those that were held back.
void LoopbackSpace::withholdTracksFrom(const std::string& identity, bool withhold) {
    std::lock_guard lock(m_mutex);
    if (withhold)
        m_withheldFrom.insert(identity);
    else
        m_withheldFrom.erase(identity);
}

bool LoopbackSpace::withholdsFrom(const std::string& identity) const {
    std::lock_guard lock(m_mutex);
    return m_withheldFrom.count(identity) > 0;
}

// Moves the entry out under the lock, so a second call for the same sid finds nothing and sends no
// events. The recorder goes with the entry: read its frames with takeFrames beforehand.
void LoopbackSpace::unpublish(const MemberPtr& member, const std::string& sid) {
    Publication entry;
    {
        std::lock_guard lock(m_mutex);
        const auto it = member->publications.find(sid);
        if (it == member->publications.end())
            return;
        entry = std::move(it->second);
        member->publications.erase(it);
    }
    member->view->removePublication(sid);
    for (const auto& other : othersThan(member.get()))
        if (other->sink)
            other->sink->deliver([&](Room& room, RoomDelegate& delegate) {
                delegate.onTrackUnsubscribed(
                    room, TrackUnsubscribedEvent{entry.remoteTrack, entry.publication, member->view.get()});
                delegate.onTrackUnpublished(room,
                                            TrackUnpublishedEvent{entry.publication, member->view.get()});
            });
    if (entry.ownFeed)
        entry.ownFeed->end();
    changed();
}

// Common path for a session's track callback, a peer and serverMuteMic. It tells everybody but the
// owner, and does so even if the track already had that state.
void LoopbackSpace::muteChanged(const std::string& identity, const std::string& sid, bool muted) {
    auto member = find(identity);
    if (!member)
        return;
    std::shared_ptr<TrackPublication> publication;
    {
        std::lock_guard lock(m_mutex);
        const auto it = member->publications.find(sid);
        if (it == member->publications.end())
            return;
        publication = it->second.publication;
    }
    // Changed before the events go out, so a delegate that reads the publication sees the new
    // state.
    publication->setMuted(muted);
    for (const auto& other : othersThan(member.get()))
        if (other->sink)
            other->sink->deliver([&](Room& room, RoomDelegate& delegate) {
                if (muted)
                    delegate.onTrackMuted(room, TrackMutedEvent{member->view.get(), publication});
                else
                    delegate.onTrackUnmuted(room, TrackUnmutedEvent{member->view.get(), publication});
            });
    changed();
}

// Mutes from the room's side. muteChanged leaves the owner out, so the owner is told separately,
// with its LocalParticipant as the one concerned; if its room has none, that event is dropped.
void LoopbackSpace::serverMuteMic(const std::string& identity, bool muted) {
    auto member = find(identity);
    if (!member)
        return;
    std::shared_ptr<TrackPublication> publication;
    std::string sid;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, entry] : member->publications)
            if (entry.publication->source() == static_cast<int>(TrackSource::Microphone)) {
                publication = entry.publication;
                sid = id;
            }
    }
    if (!publication)
        return;
    muteChanged(identity, sid, muted);
    if (member->sink)
        member->sink->deliver([&](Room& room, RoomDelegate& delegate) {
            const auto local = room.localParticipant().lock();
            if (!local)
                return;
            if (muted)
                delegate.onTrackMuted(room, TrackMutedEvent{local.get(), publication});
            else
                delegate.onTrackUnmuted(room, TrackUnmutedEvent{local.get(), publication});
        });
}

// Withdraws a microphone without the owner asking: the others see an ordinary unpublish, the owner
// gets onLocalTrackUnpublished.
void LoopbackSpace::takeMicAway(const std::string& identity) {
    auto member = find(identity);
    if (!member)
        return;
    std::string sid;
    std::shared_ptr<TrackPublication> publication;
    // Locked into a shared pointer now, because unpublish erases the entry that holds the weak
    // one. Stays null for a peer's track or one the caller has let go.
    std::shared_ptr<LocalAudioTrack> track;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, entry] : member->publications)
            if (entry.publication->source() == static_cast<int>(TrackSource::Microphone)) {
                sid = id;
                publication = entry.publication;
                track = entry.localTrack.lock();
            }
    }
    if (!publication)
        return;
    unpublish(member, sid);
    // Cuts the mute callback, so later muting of the track no longer reports a sid the space has
    // dropped.
    if (track)
        track->bindPublication(nullptr, nullptr);
    if (member->sink)
        member->sink->deliver([&](Room& room, RoomDelegate& delegate) {
            const auto local = room.localParticipant().lock();
            delegate.onLocalTrackUnpublished(room, LocalTrackUnpublishedEvent{publication, local.get()});
        });
}

// Replays existing tracks to one member as if they had just been published. Listening also counts
// for the owners, so each track may trigger its owner's first-subscription event.
void LoopbackSpace::announceTracksTo(const MemberPtr& member) {
    if (!member->sink)
        return;
    for (const auto& other : othersThan(member.get())) {
        std::map<std::string, Publication> publications;
        {
            // The copied entries share ownership of their tracks and publications, so they stay
            // valid if the owner unpublishes during the deliveries.
            std::lock_guard lock(m_mutex);
            publications = other->publications;
        }
        const bool withheld = withholdsFrom(member->identity);
        for (const auto& [sid, entry] : publications) {
            member->sink->deliver([&](Room& room, RoomDelegate& delegate) {
                delegate.onTrackPublished(room, TrackPublishedEvent{entry.publication, other->view.get()});
                if (!withheld)
                    delegate.onTrackSubscribed(
                        room, TrackSubscribedEvent{entry.remoteTrack, entry.publication, other->view.get()});
            });
            tellFirstSubscription(other, sid);
        }
    }
}

// Adds a peer driven by the test instead of a Room. The peer refers to the space weakly, so the
// space has to be owned by a shared_ptr, as those from LoopbackBackend::space are.
std::shared_ptr<LoopbackPeer> LoopbackSpace::addParticipant(const std::string& identity,
                                                            const std::string& name,
                                                            const std::string& metadata) {
    const auto peer = admit(identity, name, metadata, nullptr);
    // A peer hears every track there is, so each room's tracks now have a listener.
    for (const auto& other : othersThan(peer.get())) {
        // Only the sids are collected under the lock, since tellFirstSubscription takes it again.
        std::vector<std::string> sids;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [sid, entry] : other->publications)
                sids.push_back(sid);
        }
        for (const auto& sid : sids)
            tellFirstSubscription(other, sid);
    }
    return std::make_shared<LoopbackPeer>(weak_from_this(), identity);
}

std::vector<std::string> LoopbackSpace::identities() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& member : m_members)
        out.push_back(member->identity);
    return out;
}

void LoopbackSpace::disconnect(const std::string& identity, DisconnectReason reason) {
    if (auto member = find(identity))
        remove(member, reason);
}

// Only the delegate hears of it: the member stays in the room and its tracks carry on. The same
// goes for reconnected.
void LoopbackSpace::reconnecting(const std::string& identity) {
    fire(identity,
         [](Room& room, RoomDelegate& delegate) { delegate.onReconnecting(room, ReconnectingEvent{}); });
}

void LoopbackSpace::reconnected(const std::string& identity) {
    fire(identity,
         [](Room& room, RoomDelegate& delegate) { delegate.onReconnected(room, ReconnectedEvent{}); });
}

// Speakers keep the order of the argument; an identity not in the room is skipped. The event
// reaches every member with a sink, speakers included.
void LoopbackSpace::setActiveSpeakers(const std::vector<std::string>& identities) {
    std::vector<MemberPtr> members;
    {
        std::lock_guard lock(m_mutex);
        // The copy also keeps the members alive while the event carries raw pointers to their
        // views.
        members = m_members;
    }
    ActiveSpeakersChangedEvent event;
    for (const auto& identity : identities)
        for (const auto& member : members)
            if (member->identity == identity)
                event.speakers.push_back(member->view.get());
    for (const auto& member : members)
        if (member->sink)
            member->sink->deliver(
                [&](Room& room, RoomDelegate& delegate) { delegate.onActiveSpeakersChanged(room, event); });
}

void LoopbackSpace::setMetadata(const std::string& identity, const std::string& metadata) {
    auto member = find(identity);
    if (!member)
        return;
    // Read before the overwrite, because the event carries both values. The member itself is not
    // told.
    const auto old = member->view->metadata();
    member->view->setMetadata(metadata);
    for (const auto& other : othersThan(member.get()))
        if (other->sink)
            other->sink->deliver([&](Room& room, RoomDelegate& delegate) {
                delegate.onParticipantMetadataChanged(
                    room, ParticipantMetadataChangedEvent{member->view.get(), old, metadata});
            });
}

// False for an unknown identity or a peer without a sink; otherwise what deliver returns.
bool LoopbackSpace::fire(const std::string& identity, const EventSink::Delivery& delivery) {
    auto member = find(identity);
    return member && member->sink && member->sink->deliver(delivery);
}

// Gives nullopt both for an identity not in the room and for a member without a microphone track.
std::optional<LoopbackSpace::PublishedTrack> LoopbackSpace::microphoneOf(const std::string& identity) const {
    auto member = find(identity);
    if (!member)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    for (const auto& [sid, entry] : member->publications)
        if (entry.publication->source() == static_cast<int>(TrackSource::Microphone))
            return PublishedTrack{sid, entry.publication->muted()};
    return std::nullopt;
}

// Reads what the recorder on the microphone track has collected. No member, no microphone or no
// feed gives an empty vector rather than an error.
std::vector<AudioFrame> LoopbackSpace::takeFrames(const std::string& identity) {
    auto member = find(identity);
    if (!member)
        return {};
    std::shared_ptr<FrameQueue> recorder;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [sid, entry] : member->publications)
            if (entry.publication->source() == static_cast<int>(TrackSource::Microphone))
                recorder = entry.recorder;
    }
    return recorder ? recorder->takeAll() : std::vector<AudioFrame>{};
}

// Holding blocks the thread that calls join, so the release has to come from another one; changed
// then wakes the joins that wait.
void LoopbackSpace::holdConnects(bool hold) {
    {
        std::lock_guard lock(m_mutex);
        m_hold = hold;
    }
    changed();
}

int LoopbackSpace::waitingJoins() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

// Sets the number of joins still to refuse, replacing what was left: after 2, the next two joins
// return null and the third gets in.
void LoopbackSpace::refuseConnects(int count) {
    std::lock_guard lock(m_mutex);
    m_refuse = count;
}

// Counts attempts with a usable address and token, including those still held or later refused.
int LoopbackSpace::joins() const {
    std::lock_guard lock(m_mutex);
    return m_joins;
}

// Checks the condition at once, then after a notification or every 5 ms. The deadline is looked at
// only after a wait that timed out, so frequent changes can carry it somewhat past the limit.
bool LoopbackSpace::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The condition usually asks the space something, and those methods take m_mutex, so it
        // must run unlocked.
        lock.unlock();
        if (condition())
            return true;
        lock.lock();
        // Frames arriving do not notify, so look again now and then.
        if (m_changed.wait_for(lock, std::chrono::milliseconds(5)) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
            // One last look, in case the condition came true during the final wait.
            lock.unlock();
            return condition();
        }
    }
}

// ---- peers ----

std::string LoopbackPeer::publishMic(bool muted) {
    // Remembered because feed sends frames to this sid; publishing another microphone redirects
    // them to the new one.
    m_micSid = publishTrack(TrackKind::Audio, TrackSource::Microphone, muted);
    return m_micSid;
}

std::string LoopbackPeer::publishTrack(TrackKind kind, TrackSource source, bool muted) {
    auto space = m_space.lock();
    auto member = space ? space->find(m_identity) : nullptr;
    if (!member)
        return {};
    // The same feed goes into the track, for listeners, and to the space as ownFeed, which lets
    // the space end it on removal. Tracks that are not audio have none.
    auto feed = kind == TrackKind::Audio ? std::make_shared<FrameFeed>() : nullptr;
    auto track =
        std::make_shared<Track>(source == TrackSource::Microphone ? "microphone" : "track", kind, feed);
    return space->publish(member, track, source, muted, feed);
}

void LoopbackPeer::unpublish(const std::string& sid) {
    auto space = m_space.lock();
    if (auto member = space ? space->find(m_identity) : nullptr)
        space->unpublish(member, sid);
}

void LoopbackPeer::setMuted(const std::string& sid, bool muted) {
    if (auto space = m_space.lock())
        space->muteChanged(m_identity, sid, muted);
}

// Sends a frame into the track last published by publishMic. It does not look at the mute state,
// and it drops the frame if the peer or that track is gone.
void LoopbackPeer::feed(const AudioFrame& frame) {
    auto space = m_space.lock();
    auto member = space ? space->find(m_identity) : nullptr;
    if (!member)
        return;
    std::shared_ptr<FrameFeed> feed;
    {
        // Held only to fetch the feed; passing the frame on happens without the lock.
        std::lock_guard lock(space->m_mutex);
        const auto it = member->publications.find(m_micSid);
        if (it != member->publications.end())
            feed = it->second.ownFeed;
    }
    if (feed)
        feed->feed(frame);
}

void LoopbackPeer::setMetadata(const std::string& metadata) {
    if (auto space = m_space.lock())
        space->setMetadata(m_identity, metadata);
}

void LoopbackPeer::leave() {
    auto space = m_space.lock();
    if (auto member = space ? space->find(m_identity) : nullptr)
        space->remove(member, std::nullopt);
}

// ---- the backend ----

std::shared_ptr<LoopbackSpace> LoopbackBackend::space(const std::string& url) {
    std::lock_guard lock(m_mutex);
    auto& space = m_spaces[url];
    if (!space)
        space = std::make_shared<LoopbackSpace>();
    return space;
}

// A refusal is a null session, not an exception. The order is token check, counting, hold,
// refusal, admission, so a held join can still be refused once it is released.
std::shared_ptr<BackendSession> LoopbackBackend::join(const std::string& url, const std::string& token,
                                                      const RoomOptions& /*options*/,
                                                      std::shared_ptr<EventSink> sink) {
    std::string identity;
    std::string name;
    // The address and the token are secrets of the room: neither is written out.
    if (url.empty() || !parseToken(token, identity, name)) {
        emitLog(LogLevel::Warn, "loopback", "join refused: not a loopback address and token");
        return nullptr;
    }
    auto room = space(url);
    {
        std::unique_lock lock(room->m_mutex);
        ++room->m_joins;
        ++room->m_waiting;
        // Lets a test in waitFor see at once that a join is waiting.
        room->m_changed.notify_all();
        // Waiting gives up the lock, so holdConnects can get in to clear m_hold.
        room->m_changed.wait(lock, [&] { return !room->m_hold; });
        --room->m_waiting;
        if (room->m_refuse > 0) {
            --room->m_refuse;
            lock.unlock();
            emitLog(LogLevel::Warn, "loopback", "join refused by the test");
            return nullptr;
        }
    }
    // Comes after the locked block because admit takes the same mutex and would otherwise block on
    // itself.
    auto member = room->admit(identity, name, "", std::move(sink));
    return std::make_shared<LoopbackSession>(room, std::move(member));
}

} // namespace sonvela::rtc
