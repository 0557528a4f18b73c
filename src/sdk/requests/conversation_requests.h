#pragma once
// Request builders of the conversation list, its invitations, one conversation and its messages.
// Ids go into paths in decimal and percent-encoded.

#include "sdk/models/conversation_actions.h"
#include "sdk/models/message.h"
#include "sdk/request.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk {

/// The query of the conversation list; each member becomes a pair only when it holds a value.
struct ListConversationsParams {
    std::optional<std::string> cursor{};
    std::optional<std::int64_t> limit{};
    std::optional<std::string> sort{};
    std::optional<std::string> include_hidden{};
};

/// GET "/conversations" with the pairs cursor, limit, sort and include_hidden, in that order.
Request listConversationsRequest(const ListConversationsParams& params);
/// POST "/conversations/{conversation_id}/read".
Request markConversationReadRequest(std::int64_t conversationId);
/// POST "/conversations/read-all".
Request markAllConversationsReadRequest();
/// DELETE "/conversations/{conversation_id}": archives the conversation for the member.
Request archiveConversationRequest(std::int64_t conversationId);
/// GET "/conversations/invitations".
Request listGroupInvitationsRequest();
/// POST "/conversations/invitations/{conversation_id}/join".
Request joinGroupInvitationRequest(std::int64_t conversationId);
/// DELETE "/conversations/invitations/{conversation_id}".
Request declineGroupInvitationRequest(std::int64_t conversationId);
/// POST "/conversations" with the set members of the body (a direct chat or a group).
Request createConversationRequest(const models::CreateConversationRequest& body);
/// GET "/conversations/{conversation_id}": the conversation in full.
Request conversationDetailRequest(std::int64_t conversationId);
/// GET "/conversations/{conversation_id}/messages" with the pairs cursor, limit and sort, each when set.
Request listMessagesRequest(std::int64_t conversationId, const std::optional<std::string>& cursor,
                            std::optional<std::int64_t> limit, const std::optional<std::string>& sort);
/// POST "/conversations/{conversation_id}/messages" with the set members of the body.
Request postMessageRequest(std::int64_t conversationId, const models::CreateMessageRequest& body);
/// GET "/messages/{message_id}/audio": the "universal" pair only when a value is given.
Request messageAudioRequest(std::int64_t messageId,
                            const std::optional<std::string>& universal = std::nullopt);
/// DELETE "/messages/{message_id}".
Request deleteMessageRequest(std::int64_t messageId);

} // namespace sonvela::sdk
