// The request builders of conversations and messages: verbs, paths with their decimal ids, query
// pairs in order and exact bodies (unset members left out, a parent id as a JSON number).

#include "sdk/requests/conversation_requests.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::sdk {
namespace {

using nlohmann::json;
using Query = std::vector<std::pair<std::string, std::string>>;

// Every row is checked against the request's separate fields and not a finished URL, so "c/2" is
// expected as given, without escaping. The queries are vectors, so the order of the pairs counts
// as well as their content.
TEST(ConversationRequests, VerbsPathsQueriesAndBodies) {
    // Each of these sets a few members on purpose: the ones left unset must not show up in the
    // bodies, which are compared whole.
    models::CreateMessageRequest reply;
    reply.text_content = "see you";
    reply.parent_message_id = 42;
    models::CreateMessageRequest voice;
    voice.audio_file_id = "af-1";
    models::CreateConversationRequest direct;
    direct.type = "direct";
    direct.participant_ids = {"u-7"};
    models::CreateConversationRequest group;
    group.type = "group";
    group.name = "Walkers";
    group.participant_ids = {"u-1", "u-2"};

    struct Case {
        const char* name;
        Request request;
        const char* method;
        const char* path;
        Query query;
        json body; // null: no body
    };
    // A member that a row does not set must leave no trace: the first list call gives a limit
    // alone, so a builder that added an empty cursor or sort would fail.
    const std::vector<Case> cases{
        {"first list page",
         listConversationsRequest({.limit = 25}),
         "GET",
         "/conversations",
         {{"limit", "25"}},
         nullptr},
        {"every list pair, in order",
         listConversationsRequest({.cursor = "c/2", .limit = 25, .sort = "recent", .include_hidden = "true"}),
         "GET",
         "/conversations",
         {{"cursor", "c/2"}, {"limit", "25"}, {"sort", "recent"}, {"include_hidden", "true"}},
         nullptr},
        {"mark read", markConversationReadRequest(101), "POST", "/conversations/101/read", {}, nullptr},
        {"negative id", markConversationReadRequest(-5), "POST", "/conversations/-5/read", {}, nullptr},
        {"mark all read", markAllConversationsReadRequest(), "POST", "/conversations/read-all", {}, nullptr},
        {"archive", archiveConversationRequest(9), "DELETE", "/conversations/9", {}, nullptr},
        {"invitations", listGroupInvitationsRequest(), "GET", "/conversations/invitations", {}, nullptr},
        {"join", joinGroupInvitationRequest(7), "POST", "/conversations/invitations/7/join", {}, nullptr},
        {"decline", declineGroupInvitationRequest(7), "DELETE", "/conversations/invitations/7", {}, nullptr},
        {"direct chat",
         createConversationRequest(direct),
         "POST",
         "/conversations",
         {},
         json{{"participant_ids", {"u-7"}}, {"type", "direct"}}},
        {"group chat",
         createConversationRequest(group),
         "POST",
         "/conversations",
         {},
         json{{"name", "Walkers"}, {"participant_ids", {"u-1", "u-2"}}, {"type", "group"}}},
        {"detail", conversationDetailRequest(101), "GET", "/conversations/101", {}, nullptr},
        {"newest messages",
         listMessagesRequest(101, std::nullopt, 25, "newest"),
         "GET",
         "/conversations/101/messages",
         {{"limit", "25"}, {"sort", "newest"}},
         nullptr},
        {"older messages",
         listMessagesRequest(101, "25", 25, "newest"),
         "GET",
         "/conversations/101/messages",
         {{"cursor", "25"}, {"limit", "25"}, {"sort", "newest"}},
         nullptr},
        {"text reply",
         postMessageRequest(101, reply),
         "POST",
         "/conversations/101/messages",
         {},
         json{{"parent_message_id", 42}, {"text_content", "see you"}}},
        {"voice message",
         postMessageRequest(101, voice),
         "POST",
         "/conversations/101/messages",
         {},
         json{{"audio_file_id", "af-1"}}},
        {"message audio", messageAudioRequest(5), "GET", "/messages/5/audio", {}, nullptr},
        {"universal message audio",
         messageAudioRequest(5, "true"),
         "GET",
         "/messages/5/audio",
         {{"universal", "true"}},
         nullptr},
        {"delete message", deleteMessageRequest(5), "DELETE", "/messages/5", {}, nullptr},
    };
    for (const auto& c : cases) {
        // The checks are the same for every row, so the trace puts the row's name into a failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.method, c.method);
        EXPECT_EQ(c.request.path, c.path);
        EXPECT_EQ(c.request.query, c.query);
        // None of these requests may come back marked as refused, not even the one with the
        // negative id.
        EXPECT_FALSE(c.request.refused.has_value());
        // Told apart first, because a body that is JSON null would otherwise pass for no body at
        // all. In the other branch an unset body turns into null, so it fails the comparison and
        // does not throw.
        if (c.body.is_null())
            EXPECT_FALSE(c.request.body.has_value());
        else
            EXPECT_EQ(c.request.body.value_or(json()), c.body);
    }
}

// The number's type needs a check of its own: the table's comparison treats the JSON numbers 42
// and 42.0 as equal, and is_number_integer does not. The first half builds a message without a
// parent, whose key must be missing and not null.
TEST(ConversationRequests, ParentIdIsANumberAndAbsentWithoutAReply) {
    models::CreateMessageRequest plain;
    plain.text_content = "hi";
    const auto body = postMessageRequest(1, plain).body.value();
    EXPECT_FALSE(body.contains("parent_message_id"));
    // Copied from the plain message, so the parent id is the one difference between the two
    // requests.
    models::CreateMessageRequest answer = plain;
    answer.parent_message_id = 42;
    EXPECT_TRUE(postMessageRequest(1, answer).body.value()["parent_message_id"].is_number_integer());
}

} // namespace
} // namespace sonvela::sdk
