#pragma once
// Request builders of following and blocking: follow and unfollow, block and unblock, the follow
// requests and their answers (shared with the notifications list), and the follow lists.

#include "sdk/request.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk {

/// Which of a profile's two follow lists: its followers, or the people it follows.
enum class FollowListKind : std::int32_t { Followers = 0, Following = 1 };

/// The paging of the follow-requests list; each value is sent only when set.
struct FollowRequestsQuery {
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> offset;
};

/// POST "/profiles/{id}/follow" with the body {} (no new-voxlet notices asked for).
Request followRequest(const std::string& id);
/// DELETE "/profiles/{id}/follow": unfollows, or withdraws a waiting request.
Request unfollowRequest(const std::string& id);
/// POST "/profiles/{id}/block".
Request blockRequest(const std::string& id);
/// DELETE "/profiles/{id}/block".
Request unblockRequest(const std::string& id);
/// GET "/follows/requests" with "limit" and "offset" when set.
Request listFollowRequestsRequest(const FollowRequestsQuery& query);
/// POST "/follows/requests/{requester_id}/accept".
Request acceptFollowRequestRequest(const std::string& requesterId);
/// POST "/follows/requests/{requester_id}/decline".
Request declineFollowRequestRequest(const std::string& requesterId);
/// GET "/profiles/{id}/followers" or "/profiles/{id}/following" with "limit" and "offset".
Request followListRequest(FollowListKind kind, const std::string& id, std::int64_t limit,
                          std::int64_t offset);

} // namespace sonvela::sdk
