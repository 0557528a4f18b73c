#pragma once
// Which realtime events a feed follows, and what each asks of it.

#include "ui/feeds/feed_kind.h"

#include <string>

namespace sonvela::realtime {
struct Event;
}

namespace sonvela::ui {

/// What an event asks of a feed.
struct FeedEventAction {
    enum Kind { None, MergeNewest, Remove, Reread };
    Kind kind = None;
    std::string publicId; ///< the voxlet the event names; empty for other events
};

/// True for the kinds that take new voxlets as their live events announce them (Latest, Following,
/// a member's feed); the others learn of them from the poll or a refresh.
bool takesNewVoxletsLive(FeedKind kind);

/// The action an event asks of a feed of `kind` (with its profile or bubble `id`): the two "new"
/// voxlet events merge the newest page where they concern the feed, "voxlet.delete" removes and
/// "voxlet.update" re-reads.
FeedEventAction feedEventAction(FeedKind kind, const std::string& id, const realtime::Event& event);

} // namespace sonvela::ui
