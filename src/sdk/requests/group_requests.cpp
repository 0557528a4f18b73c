/*
 * Builds the requests that manage a group conversation, its members and its photo, and the one
 * that mutes a conversation. Two local helpers are layered: the first fills the conversation id
 * into the path, and the second calls it and then fills a user id. The builders add a JSON body,
 * raw bytes or nothing to the result.
 */
#include "sdk/requests/group_requests.h"

#include "sdk/models/conversation_actions.h"
#include "sdk/models/group_requests.h"
#include "sdk/models/update_requests.h"

#include <nlohmann/json.hpp>

namespace sonvela::sdk {

namespace {

// Each template must contain "{conversation_id}", including those that arrive through onMember.
Request onConversation(const char* method, const char* path, std::int64_t conversationId) {
    Request request = makeRequest(method, path);
    request.setPathParam("{conversation_id}", std::to_string(conversationId));
    return request;
}

// Needs both placeholders in the template. Conversation 42 and user "u7" with the role template
// give "/conversations/42/members/u7/role".
Request onMember(const char* method, const char* path, std::int64_t conversationId,
                 const std::string& userId) {
    Request request = onConversation(method, path, conversationId);
    request.setPathParam("{user_id}", userId);
    return request;
}

} // namespace

// The list is copied into the body in the caller's order, with duplicates kept and an empty list
// passed on as empty.
Request addMembersRequest(std::int64_t conversationId, const std::vector<std::string>& userIds) {
    Request request = onConversation("POST", "/conversations/{conversation_id}/members", conversationId);
    models::AddGroupMembersRequest body;
    body.user_ids = userIds;
    setBody(request, body);
    return request;
}

Request cancelInvitationRequest(std::int64_t conversationId, const std::string& userId) {
    return onMember("DELETE", "/conversations/{conversation_id}/invitations/{user_id}", conversationId,
                    userId);
}

Request removeMemberRequest(std::int64_t conversationId, const std::string& userId) {
    return onMember("DELETE", "/conversations/{conversation_id}/members/{user_id}", conversationId, userId);
}

Request setRoleRequest(std::int64_t conversationId, const std::string& userId, const std::string& role) {
    Request request =
        onMember("PUT", "/conversations/{conversation_id}/members/{user_id}/role", conversationId, userId);
    models::SetMemberRoleRequest body;
    body.role = role;
    setBody(request, body);
    return request;
}

Request updateGroupRequest(std::int64_t conversationId, const models::UpdateGroupRequest& update) {
    Request request = onConversation("PATCH", "/conversations/{conversation_id}", conversationId);
    setBody(request, update);
    return request;
}

// Names no user, unlike removeMemberRequest, which needs the id of the member to take out.
Request leaveRequest(std::int64_t conversationId) {
    return onConversation("POST", "/conversations/{conversation_id}/leave", conversationId);
}

// The picture isn't JSON, so it goes through setRawBody with its content type rather than through
// setBody. Both strings are by-value parameters moved onward; a caller that moves its bytes in
// avoids copying a large picture.
Request uploadGroupPhotoRequest(std::int64_t conversationId, std::string contentType, std::string bytes) {
    Request request = onConversation("PUT", "/conversations/{conversation_id}/photo", conversationId);
    setRawBody(request, std::move(contentType), std::move(bytes));
    return request;
}

Request groupPhotoDescriptionRequest(std::int64_t conversationId, const std::string& description) {
    Request request = onConversation("PATCH", "/conversations/{conversation_id}/photo", conversationId);
    models::UpdatePhotoDescriptionRequest body;
    body.description = description; // always sent: an empty one clears it
    setBody(request, body);
    return request;
}

Request removeGroupPhotoRequest(std::int64_t conversationId) {
    return onConversation("DELETE", "/conversations/{conversation_id}/photo", conversationId);
}

// An end time mutes until then, and no end time unmutes. A given value keeps the body setBody
// wrote; std::nullopt ends with {"until": null}.
Request muteConversationRequest(std::int64_t conversationId, const std::optional<std::string>& until) {
    Request request = onConversation("PUT", "/conversations/{conversation_id}/mute", conversationId);
    models::MuteConversationRequest body;
    body.until = until;
    // Must run before the null case below, which replaces this body; in the other order the
    // explicit null would be lost.
    setBody(request, body);
    // The writer leaves an empty end time out; the service reads only an explicit null as unmute.
    if (!until)
        request.body = nlohmann::json{{"until", nullptr}};
    return request;
}

} // namespace sonvela::sdk
