#pragma once
// Request builders for a voxlet's comment-notification subscription.

#include "sdk/request.h"

#include <string>

namespace sonvela::sdk {
namespace models {
struct CommentSubscriptionRequest;
struct MuteSubscriptionRequest;
struct UnmuteSubscriptionRequest;
} // namespace models

/// GET "/voxlets/{voxlet_id}/subscription".
Request subscriptionRequest(const std::string& voxletId);
/// POST "/voxlets/{voxlet_id}/subscription".
Request subscribeRequest(const std::string& voxletId, const models::CommentSubscriptionRequest& body);
/// POST "/voxlets/{voxlet_id}/subscription/mute": {"until": end} for a snooze, {} to mute for good.
Request muteSubscriptionRequest(const std::string& voxletId, const models::MuteSubscriptionRequest& body);
/// POST "/voxlets/{voxlet_id}/subscription/unmute".
Request unmuteSubscriptionRequest(const std::string& voxletId, const models::UnmuteSubscriptionRequest& body);

} // namespace sonvela::sdk
