/*
 * Translates a realtime event into the one thing a feed should do about it. feedEventAction tests
 * the event against four voxlet event types in turn and asks showsNew whether a new voxlet belongs
 * to the feed. Nothing is stored or fetched; the caller acts on the result.
 */
#include "ui/feeds/feed_events.h"

#include "realtime/live_events.h"

namespace sonvela::ui {

namespace {
/// Whether a feed of `kind` shows a voxlet announced by `author`: Latest hears "voxlet.new",
/// Following "voxlet.new_following", a member's feed either one of that member's.
bool showsNew(FeedKind kind, const std::string& id, bool following, const std::string& author) {
    switch (kind) {
    case FeedKind::Latest:
        return !following;
    case FeedKind::Following:
        return following;
    case FeedKind::User:
        return author == id;
    default:
        return false;
    }
}
} // namespace

bool takesNewVoxletsLive(FeedKind kind) {
    return kind == FeedKind::Latest || kind == FeedKind::Following || kind == FeedKind::User;
}

FeedEventAction feedEventAction(FeedKind kind, const std::string& id, const realtime::Event& event) {
    using Action = FeedEventAction;
    if (const auto* created = event.get<realtime::VoxletNewEvent>())
        return {showsNew(kind, id, false, created->authorId) ? Action::MergeNewest : Action::None,
                created->voxletPublicId};
    if (const auto* created = event.get<realtime::VoxletNewFollowingEvent>())
        return {showsNew(kind, id, true, created->authorId) ? Action::MergeNewest : Action::None,
                created->voxletPublicId};
    // Removals and updates are passed on for every kind of feed, since whether the voxlet is
    // listed is not known here; the caller has to look that up by the id.
    if (const auto* deleted = event.get<realtime::VoxletDeleteEvent>())
        return {Action::Remove, deleted->voxletPublicId};
    if (const auto* updated = event.get<realtime::VoxletUpdateEvent>())
        return {Action::Reread, updated->voxletPublicId};
    return {};
}

} // namespace sonvela::ui
