/*
 * Builds the requests for conversations, group invitations and messages. Two local helpers do the
 * shared work: one fills a conversation id into a path template, the other a message id, and the
 * public builders then add query pairs or a body to the result. Paths without an id go straight to
 * makeRequest. Nothing is shared between calls.
 */
#include "sdk/requests/conversation_requests.h"

namespace sonvela::sdk {

namespace {
// The placeholder text is fixed here, so each template passed in must contain "{conversation_id}"
// spelled exactly so. The id becomes decimal text: 42 with the read template gives
// "/conversations/42/read". Both strings are taken by value and moved on.
Request withConversation(std::string method, std::string path, std::int64_t conversationId) {
    Request request = makeRequest(std::move(method), std::move(path));
    request.setPathParam("{conversation_id}", std::to_string(conversationId));
    return request;
}

// Twin of withConversation for "{message_id}". Both ids are 64-bit integers, so the compiler won't
// notice one passed in place of the other.
Request withMessage(std::string method, std::string path, std::int64_t messageId) {
    Request request = makeRequest(std::move(method), std::move(path));
    request.setPathParam("{message_id}", std::to_string(messageId));
    return request;
}
} // namespace

Request listConversationsRequest(const ListConversationsParams& params) {
    Request request = makeRequest("GET", "/conversations");
    addQuery(request, "cursor", params.cursor);
    addQuery(request, "limit", params.limit);
    addQuery(request, "sort", params.sort);
    addQuery(request, "include_hidden", params.include_hidden);
    return request;
}

Request markConversationReadRequest(std::int64_t conversationId) {
    return withConversation("POST", "/conversations/{conversation_id}/read", conversationId);
}

// The word "read-all" sits where other paths hold a conversation id. The two can't collide,
// because std::to_string never produces letters.
Request markAllConversationsReadRequest() {
    return makeRequest("POST", "/conversations/read-all");
}

// Shares its path with conversationDetailRequest; only the verb separates reading a conversation
// from archiving it.
Request archiveConversationRequest(std::int64_t conversationId) {
    return withConversation("DELETE", "/conversations/{conversation_id}", conversationId);
}

Request listGroupInvitationsRequest() {
    return makeRequest("GET", "/conversations/invitations");
}

Request joinGroupInvitationRequest(std::int64_t conversationId) {
    return withConversation("POST", "/conversations/invitations/{conversation_id}/join", conversationId);
}

Request declineGroupInvitationRequest(std::int64_t conversationId) {
    return withConversation("DELETE", "/conversations/invitations/{conversation_id}", conversationId);
}

Request createConversationRequest(const models::CreateConversationRequest& body) {
    Request request = makeRequest("POST", "/conversations");
    setBody(request, body);
    return request;
}

Request conversationDetailRequest(std::int64_t conversationId) {
    return withConversation("GET", "/conversations/{conversation_id}", conversationId);
}

// The conversation goes into the path and the paging into the query, so moving to another page
// changes only the cursor.
Request listMessagesRequest(std::int64_t conversationId, const std::optional<std::string>& cursor,
                            std::optional<std::int64_t> limit, const std::optional<std::string>& sort) {
    Request request = withConversation("GET", "/conversations/{conversation_id}/messages", conversationId);
    addQuery(request, "cursor", cursor);
    addQuery(request, "limit", limit);
    addQuery(request, "sort", sort);
    return request;
}

Request postMessageRequest(std::int64_t conversationId, const models::CreateMessageRequest& body) {
    Request request = withConversation("POST", "/conversations/{conversation_id}/messages", conversationId);
    setBody(request, body);
    return request;
}

Request messageAudioRequest(std::int64_t messageId, const std::optional<std::string>& universal) {
    Request request = withMessage("GET", "/messages/{message_id}/audio", messageId);
    addQuery(request, "universal", universal);
    return request;
}

// A message is addressed by its own id alone, so no conversation id is needed here or for its
// audio.
Request deleteMessageRequest(std::int64_t messageId) {
    return withMessage("DELETE", "/messages/{message_id}", messageId);
}

} // namespace sonvela::sdk
