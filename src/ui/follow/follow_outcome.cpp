/*
 * Words the outcome of a follow or unfollow; any status but exactly "pending", an empty one
 * included, counts as following.
 */
#include "ui/follow/follow_outcome.h"

namespace sonvela::ui {

std::string followedStatus(const sdk::models::FollowCreateResultResponse& reply) {
    return reply.data.follow_status == "pending" ? "pending" : "following";
}

std::string followedText(const std::string& status) {
    return status == "pending" ? "Follow request sent" : "Following";
}

std::string unfollowedText(bool wasPending) {
    return wasPending ? "Follow request cancelled" : "Unfollowed";
}

} // namespace sonvela::ui
