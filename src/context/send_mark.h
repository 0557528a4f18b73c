#pragma once
// What the service held of a place (a conversation, a voxlet's comments, a member's voxlets) as a
// send to it began, in the service's own terms. A look for a send whose answer was lost counts only
// what is newer than this: never the client's clock, which may be minutes off the service's, and
// never a record the member made before (an identical "ok" from yesterday, an earlier "Morning").
// Kept with a take or a voxlet whose post is on its way, so the next start can settle it too.

#include <string>
#include <vector>

namespace sonvela::app {

struct SendMark {
    /// The service's `created_at` of the newest record it listed; empty when it held none.
    std::string newestAt;
    /// The ids of every record it listed at that same time, so a record stamped alike is told apart.
    std::vector<std::string> idsAtNewest;

    bool operator==(const SendMark&) const = default;
};

} // namespace sonvela::app
