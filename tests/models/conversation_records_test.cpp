// Conversation, message and conversation-action records: what a missing or odd value reads as, the bodies
// the screens send, and failures deep inside a page.

#include "sdk/models/conversation.h"
#include "sdk/models/conversation_actions.h"
#include "sdk/models/conversation_detail.h"
#include "sdk/models/conversation_list_response.h"
#include "sdk/models/message.h"

#include "sdk/model_fields.h"

#include "read_failure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using sonvela::test::readFailure;
using sonvela::test::endsWith;

using namespace sonvela::sdk::models;
using nlohmann::json;

// Covers three kinds of gap: a missing key, an explicit null, and a value of the wrong shape where
// a nested record is expected. None of them throws here.
TEST(ConversationRecords, AbsentAndOddValuesReadAsDefaults) {
    // A null record reads as an empty one, and a fractional count loses its fraction: 3.9 becomes
    // 3.
    const auto item =
        json::parse(R"({"id": 4, "last_message": null, "unread_count": 3.9})").get<ConversationListItem>();
    EXPECT_EQ(item.last_message.created_at, "");
    EXPECT_EQ(item.unread_count, 3);

    // An empty object still counts as present, so the optional holds a default user, whereas null
    // below leaves it empty. A string in place of the user record reads as a default user.
    const auto invitation =
        json::parse(R"({"invited_by": {}, "user": "someone"})").get<ConversationInvitation>();
    ASSERT_TRUE(invitation.invited_by);
    EXPECT_EQ(*invitation.invited_by, ConversationUser{});
    EXPECT_EQ(invitation.user, ConversationUser{});
    EXPECT_FALSE(json::parse(R"({"invited_by": null})").get<GroupInvitation>().invited_by);

    // A null participant keeps its place as a default record, so the list still has two entries
    // and the admin stays at index 1.
    const auto detail =
        json::parse(R"({"data": {"participants": [null, {"user_id": "u2", "role": "admin"}]}})")
            .get<ConversationDetailResponse>()
            .data;
    ASSERT_EQ(detail.participants.size(), 2u);
    EXPECT_EQ(detail.participants[0], ConversationParticipant{});
    EXPECT_EQ(detail.participants[1].role, "admin");
    EXPECT_EQ(detail.my_photo_notice.kind, "");

    // The list page nests the conversation rows through the shared cursor page.
    const auto list =
        json::parse(
            R"({"data": {"has_more": true, "items": [{"id": 7, "title": "Book club", "type": "group"}]},
                        "success": true})")
            .get<ListConversationsResponse>();
    ASSERT_EQ(list.data.items.size(), 1u);
    EXPECT_EQ(list.data.items[0].title, "Book club");
    EXPECT_FALSE(list.data.next_cursor);
}

// Plain values are stricter than nested records: text, numbers, booleans and arrays of the wrong
// type throw, and the message must name the key closest to the bad value.
TEST(ConversationRecords, WrongTypesFailWithTheInnermostKey) {
    struct Case {
        std::string failure;
        // Only the end of the message is compared, which leaves room for outer keys in front. The
        // innermost key has to stand directly before the JSON library's own text.
        const char* tail;
    };
    // The reads happen while this array is being built. A null is refused inside target_ids, a
    // list of strings, although a null participant above was accepted.
    const Case cases[] = {
        {readFailure<ListConversationsResponse>(json::parse(R"({"data": {"items": [{}, {"title": 5}]}})")),
         "title: [json.exception.type_error.302] type must be string, but is number"},
        {readFailure<ConversationListItem>(json::parse(R"({"unread_count": "3"})")),
         "unread_count: [json.exception.type_error.302] type must be number, but is string"},
        {readFailure<ConversationDetailResponse>(json::parse(R"({"data": {"participants": {}}})")),
         "participants: [json.exception.type_error.302] type must be array, but is object"},
        {readFailure<CreateConversationResponse>(
             json::parse(R"({"data": {"conversation": {"managed": "yes"}}})")),
         "managed: [json.exception.type_error.302] type must be boolean, but is string"},
        {readFailure<ListMessagesResponse>(
             json::parse(R"({"data": {"items": [{}, {}, {"content": {"type": 5}}]}})")),
         "type: [json.exception.type_error.302] type must be string, but is number"},
        {readFailure<ListMessagesResponse>(json::parse(R"({"data": {"items": "none"}})")),
         "items: [json.exception.type_error.302] type must be array, but is string"},
        {readFailure<MessageSuccessResponse>(
             json::parse(R"({"data": {"system": {"target_ids": ["u1", null]}}})")),
         "target_ids: [json.exception.type_error.302] type must be string, but is null"},
    };
    // EXPECT rather than ASSERT, so one failing case does not hide the others, and the whole
    // message is printed with it.
    for (const auto& c : cases)
        EXPECT_TRUE(endsWith(c.failure, c.tail)) << c.failure;
}

// The first half calls from_json on a message that already holds a reply, since get() starts from
// a new object and could not show leftovers.
TEST(MessageRecords, RepliedToIsReplacedWholeAndSystemIsAlwaysWritten) {
    Message message =
        json::parse(R"({"id": 1, "replied_to": {"id": 9, "content_preview": "hi"}})").get<Message>();
    ASSERT_TRUE(message.replied_to);
    EXPECT_EQ(message.replied_to->id, 9);

    // A reader reused on a held record empties the reply when the key is null or missing.
    from_json(json::parse(R"({"replied_to": null})"), message);
    EXPECT_FALSE(message.replied_to);
    // Puts a reply back, so that the missing key is tried on a filled record and not on one the
    // null has just emptied.
    message.replied_to = MessageRepliedTo{};
    from_json(json::object(), message);
    EXPECT_FALSE(message.replied_to);

    // A fresh reply record is read, so nothing of the earlier one survives.
    message.replied_to = MessageRepliedTo{{}, "old", 3};
    from_json(json::parse(R"({"replied_to": {"id": 4}})"), message);
    // The JSON gives only an id. Merging it into the held reply would have kept "old" here.
    EXPECT_EQ(message.replied_to->content_preview, "");

    const json written = Message{};
    EXPECT_FALSE(written.contains("replied_to"));
    // An empty system record is written with all its keys, while an unset reply is left out
    // altogether. The JSON library sorts object keys by name, so the exact text does not depend on
    // the order in which the writer sets them.
    EXPECT_EQ(written.at("system").dump(), R"({"actor_id":"","target_ids":[],"text":"","type":""})");
    EXPECT_EQ(written.at("content").dump(), R"({"type":""})");
}

// Compares the whole text of the body, so a field written as null or as an empty string would fail
// the test as well as a wrong value.
TEST(MessageRecords, SendBodiesHoldOnlyWhatIsSet) {
    CreateMessageRequest text;
    text.text_content = "Hello";
    EXPECT_EQ(json(text).dump(), R"({"text_content":"Hello"})");
    CreateMessageRequest voiceReply;
    voiceReply.audio_file_id = "af-1";
    voiceReply.parent_message_id = 12;
    EXPECT_EQ(json(voiceReply).dump(), R"({"audio_file_id":"af-1","parent_message_id":12})");

    // A page without an items key reads as an empty page, and a null cursor as no cursor.
    const auto page = json::parse(R"({"has_more": true, "next_cursor": null})").get<MessagesPage>();
    EXPECT_FALSE(page.next_cursor);
    EXPECT_TRUE(page.items.empty());
}

TEST(ConversationActionRecords, BodiesAsTheScreensWriteThem) {
    // Type is set first but comes second in the text, again because the keys are sorted.
    CreateConversationRequest direct;
    direct.type = "direct";
    direct.participant_ids = {"u-2"};
    EXPECT_EQ(json(direct).dump(), R"({"participant_ids":["u-2"],"type":"direct"})");

    // The unmute body's explicit null is the caller's to add: the writer leaves an empty `until` out.
    EXPECT_EQ(json(MuteConversationRequest{}).dump(), "{}");
    EXPECT_EQ(json(MuteSubscriptionRequest{}).dump(), "{}");
    EXPECT_EQ(json(MuteConversationRequest{"always"}).dump(), R"({"until":"always"})");

    // A null muted_until reads as an empty optional, not as an empty string.
    EXPECT_FALSE(
        json::parse(R"({"data": {"muted_until": null}})").get<MuteConversationResponse>().data.muted_until);

    const auto created =
        json::parse(R"({"data": {"conversation": {"id": 31}}})").get<CreateConversationResponse>();
    EXPECT_EQ(created.data.conversation.id, 31);
    // Parts the answer does not mention must all test as false, so a caller can check each one
    // before using it.
    EXPECT_FALSE(created.data.added || created.data.invited || created.data.not_added);

    // An empty object is enough for these records: the count falls back to 0 and the time to an
    // empty string.
    EXPECT_EQ(json::object().get<MarkAllRead>().marked_count, 0);
    EXPECT_EQ(json::object().get<MarkRead>().last_read_at, "");
}

} // namespace
