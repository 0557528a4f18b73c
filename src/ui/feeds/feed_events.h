#pragma once
// Which realtime events a feed follows, and what each asks of it.

#include "ui/feeds/feed_kind.h"

#include <string>

namespace sonvela::realtime {
struct Event;
}

namespace sonvela::ui {

/// Event types a feed view reads.
inline constexpr const char* kVoxletNewEvent = "voxlet.new";
inline constexpr const char* kVoxletNewFollowingEvent = "voxlet.new_following";
inline constexpr const char* kVoxletUpdateEvent = "voxlet.update";
inline constexpr const char* kVoxletDeleteEvent = "voxlet.delete";

/// What an event asks of a feed.
struct FeedEventAction {
    enum Kind { None, MergeNewest, Remove, Reread };
    Kind kind = None;
    std::string publicId; ///< the event's "voxlet_public_id"
};

/// The action an event asks of a feed of `kind` (with its profile or bubble `id`). Fields of the
/// wrong type count as absent: outside data never throws into the event loop.
FeedEventAction feedEventAction(FeedKind kind, const std::string& id, const realtime::Event& event);

} // namespace sonvela::ui
