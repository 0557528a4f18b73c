#pragma once
// Request builders of group conversations: members, invitations, roles, name and who may add
// people, leaving, the group photo, and muting any conversation.

#include "sdk/request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {
struct UpdateGroupRequest;
}

namespace sonvela::sdk {

/// POST "/conversations/{id}/members" with {"user_ids": […]}.
Request addMembersRequest(std::int64_t conversationId, const std::vector<std::string>& userIds);
/// DELETE "/conversations/{id}/invitations/{user_id}".
Request cancelInvitationRequest(std::int64_t conversationId, const std::string& userId);
/// DELETE "/conversations/{id}/members/{user_id}".
Request removeMemberRequest(std::int64_t conversationId, const std::string& userId);
/// PUT "/conversations/{id}/members/{user_id}/role" with {"role"}.
Request setRoleRequest(std::int64_t conversationId, const std::string& userId, const std::string& role);
/// PATCH "/conversations/{id}" with the members of the update that are set.
Request updateGroupRequest(std::int64_t conversationId, const models::UpdateGroupRequest& update);
/// POST "/conversations/{id}/leave" without a body.
Request leaveRequest(std::int64_t conversationId);
/// PUT "/conversations/{id}/photo" with the picture's bytes as they are.
Request uploadGroupPhotoRequest(std::int64_t conversationId, std::string contentType, std::string bytes);
/// PATCH "/conversations/{id}/photo" with {"description"}, present also when empty.
Request groupPhotoDescriptionRequest(std::int64_t conversationId, const std::string& description);
/// DELETE "/conversations/{id}/photo".
Request removeGroupPhotoRequest(std::int64_t conversationId);
/// PUT "/conversations/{id}/mute" with {"until": …}; no end time sends {"until": null}.
Request muteConversationRequest(std::int64_t conversationId, const std::optional<std::string>& until);

} // namespace sonvela::sdk
