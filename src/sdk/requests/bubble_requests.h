#pragma once
// Request builders of the bubble screens: the lists, one bubble and its membership, the form, the
// invitations and the moderation of members. The single bubble read is voxlet_requests.h's
// bubbleRequest; the member's bubbles are compose_requests.h's myBubblesRequest.

#include "sdk/request.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk {
namespace models {
struct CreateBubbleRequest;
struct UpdateBubbleRequest;
} // namespace models

/// The moderation requests of the members page, one per action.
enum class MemberRequest { Approve, Reject, Promote, Demote, Mute, Unmute, Remove, Ban, Unban, CancelInvite };

/// GET "/bubbles" with "cursor", "limit" and "sort", each only when given, in that order.
Request listBubblesRequest(const std::optional<std::string>& cursor, std::optional<std::int64_t> limit,
                           const std::optional<std::string>& sort);
/// GET "/bubbles/invites".
Request myBubbleInvitesRequest();
/// GET "/bubbles/{public_id}/members" with "status" alone.
Request bubbleMembersRequest(const std::string& publicId, const std::string& status);
/// POST "/bubbles/{public_id}/join": joins, asks to join or accepts an invitation.
Request joinBubbleRequest(const std::string& publicId);
/// DELETE "/bubbles/{public_id}/join": leaves, withdraws a request or declines an invitation.
Request leaveBubbleRequest(const std::string& publicId);
/// PATCH "/bubbles/{public_id}/members/me/notifications" with {"notify_new_posts": on}.
Request bubbleNotificationsRequest(const std::string& publicId, bool on);
/// POST "/bubbles".
Request createBubbleRequest(const models::CreateBubbleRequest& body);
/// PATCH "/bubbles/{public_id}"; an absent description is sent as null, so emptying it clears it.
Request updateBubbleRequest(const std::string& publicId, const models::UpdateBubbleRequest& body);
/// POST "/bubbles/{public_id}/archive".
Request archiveBubbleRequest(const std::string& publicId);
/// POST "/bubbles/{public_id}/invites" with {"user_id": id}.
Request inviteToBubbleRequest(const std::string& publicId, const std::string& userId);
/// The action's request on one member: POST ".../members/{user_id}/<verb>", or DELETE
/// ".../members/{user_id}" for Remove and CancelInvite.
Request memberActionRequest(MemberRequest action, const std::string& publicId, const std::string& userId);
/// GET "/search/bubbles" with "q", then "limit" when given.
Request searchBubblesRequest(const std::string& query, std::optional<std::int64_t> limit);

} // namespace sonvela::sdk
