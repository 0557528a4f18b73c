#pragma once
// Request builders of the voxlet feeds and the bookmarks list.

#include "sdk/request.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk {

/// The query of a cursor-paged feed; an empty member adds no pair.
struct CursorQuery {
    std::optional<std::string> cursor;
    std::optional<std::int64_t> limit;
    std::optional<std::string> sort;
};

/// The query of an offset-paged list; an empty member adds no pair.
struct OffsetQuery {
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> offset;
};

/// GET "/feeds/following".
Request followingFeedRequest(const CursorQuery& query);
/// GET "/feeds/popular".
Request popularFeedRequest(const CursorQuery& query);
/// GET "/feeds/all": the latest public voxlets.
Request publicFeedRequest(const CursorQuery& query);
/// GET "/bookmarks".
Request bookmarksRequest(const OffsetQuery& query);
/// GET "/profiles/{id}/voxlets".
Request userVoxletsRequest(const std::string& profileId, const CursorQuery& query);
/// GET "/bubbles/{public_id}/feed".
Request bubbleFeedRequest(const std::string& bubblePublicId, const CursorQuery& query);
/// GET "/feeds/bubbles": the voxlets of all the member's bubbles.
Request bubblesFeedRequest(const CursorQuery& query);

} // namespace sonvela::sdk
