/*
 * Pins the text of comment rows, conversation lists, message rows and spoken messages. Small
 * builders return a valid model with padded text and a fixed time; each case changes a few fields
 * and compares the full string, which also fixes the order of precedence between fields. Rows and
 * previews are checked side by side because they treat replies, durations and blocked senders
 * differently. The current time is passed in, so results don't depend on when the tests run.
 */
#include "text/comment_text.h"
#include "text/conversation_text.h"
#include "text/readable_speech.h"
#include "text_fixture.h"

namespace sonvela::format {
namespace {

using sdk::models::Comment;
using sdk::models::CommentRepliedTo;
using sdk::models::ConversationListItem;
using sdk::models::ConversationUser;
using sdk::models::GroupInvitation;
using sdk::models::Message;
using sdk::models::MessageRepliedTo;
using sdk::models::Profile;
using sdk::models::ReactionType;
using test::local;
using test::utc;

class CommentText : public test::TextTest {};
SONVELA_TEXT_LOCALES(CommentText);

TEST_P(CommentText, CompactDuration) {
    struct Case {
        double s;
        const char* text;
    };
    // Seconds are rounded before they are split, so 59.5 becomes 60 and reads "1m 0s", while 59.4
    // stays "59s". From an hour up the seconds are dropped: 3661 is "1h 1m". Negative values and
    // NaN count as 0.
    const Case cases[] = {{0, "0s"},        {45, "45s"},    {59.5, "1m 0s"},     {59.4, "59s"},
                          {192, "3m 12s"},  {180, "3m 0s"}, {3600, "1h 0m"},     {3661, "1h 1m"},
                          {8100, "2h 15m"}, {-5, "0s"},     {std::nan(""), "0s"}};
    for (const auto& c : cases)
        EXPECT_EQ(compactDuration(c.s), c.text) << c.s;
}

// Created five minutes before the noon that RowLabel uses as now, with blanks and a line break
// around the text to show trimming.
Comment textComment() {
    Comment c;
    c.author.username = "redfox";
    c.content.type = "text";
    c.content.text = "  nice one \n";
    c.created_at = "2024-06-01T11:55:00Z";
    return c;
}

TEST_P(CommentText, RowLabel) {
    const TimePoint now = utc(2024, 6, 1, 12);
    // The first field is the UTF-8 form of the thumbs-up emoji and the second is the key looked up
    // in reaction_counts.
    const std::vector<ReactionType> types = {{"\xF0\x9F\x91\x8D", "like", std::nullopt}};
    struct Case {
        const char* name;
        Comment comment;
        // Only a pointer is kept, so the list must outlive the cases; null stands for reaction
        // types that aren't loaded.
        const std::vector<ReactionType>* types;
        const char* text;
    };
    std::vector<Case> cases;
    cases.push_back({"plain", textComment(), &types, "redfox: nice one, 5 minutes ago, 0 reactions"});
    {
        Comment c = textComment();
        // Missing text leaves its place empty, and the separators around it stay.
        c.content.text.reset();
        cases.push_back({"absent text", c, &types, "redfox: , 5 minutes ago, 0 reactions"});
    }
    {
        Comment c = textComment();
        c.content.type = "audio";
        // 65 seconds reads "1m 5s". The reply names the author by trimmed full name, and the total
        // of 2 is followed by the count for each offered type.
        c.content.duration_seconds = 65;
        c.replied_to = CommentRepliedTo{};
        c.replied_to->author.username = "nightowl";
        c.replied_to->author.full_name = " Night Owl ";
        c.reaction_counts = {{"like", 2}};
        cases.push_back(
            {"audio reply", c, &types,
             "Reply to Night Owl. redfox: Audio comment (1m 5s), 5 minutes ago, 2 reactions, 2 👍"});
    }
    {
        Comment c = textComment();
        c.content.type = "audio";
        // With no types to look up, only the total is given.
        c.reaction_counts = {{"like", 1}};
        cases.push_back({"audio without length, no types", c, nullptr,
                         "redfox: Audio comment (unknown duration), 5 minutes ago, 1 reaction"});
    }
    {
        Comment c = textComment();
        // The type is matched by exact case, so "Audio" is shown as text. The unreadable time
        // leaves an empty piece, and the reaction that isn't offered counts in the total of 3
        // without being listed.
        c.content.type = "Audio";
        c.created_at = "not a time";
        c.reaction_counts = {{"other", 3}};
        cases.push_back({"other case is text, unreadable time, unoffered reaction", c, &types,
                         "redfox: nice one, , 3 reactions"});
    }
    {
        Comment c = textComment();
        // A negative sum is shown as 0.
        c.reaction_counts = {{"like", -4}};
        cases.push_back({"negative total", c, &types, "redfox: nice one, 5 minutes ago, 0 reactions"});
    }
    for (const auto& c : cases)
        EXPECT_EQ(commentRowLabel(c.comment, now, c.types), c.text) << c.name;
}

class ConversationText : public test::TextTest {};
SONVELA_TEXT_LOCALES(ConversationText);

ConversationListItem conversation() {
    ConversationListItem item;
    item.title = " Team plans ";
    item.unread_count = 3;
    item.last_message.created_at = "2024-06-01T12:07:00Z"; // 14:07 in summer Central Europe
    item.last_message.kind = "text";
    item.last_message.sender_display_name = " redfox ";
    item.last_message.preview = "see you at 5";
    return item;
}

TEST_P(ConversationText, HeadingPreviewAndTime) {
    // Local time on the same day as the message, which is why the time appears as a bare clock
    // time.
    const TimePoint now = local(2024, 6, 1, 18, 0);
    ConversationListItem item = conversation();
    EXPECT_EQ(conversationHeading(item), "Team plans (3 unread)");
    EXPECT_EQ(lastMessagePreview(item), "redfox: see you at 5");
    EXPECT_EQ(lastMessageTime(item, now), "14:07");

    item.title = "   ";
    item.unread_count = 0;
    EXPECT_EQ(conversationHeading(item), "Conversation");
    // A negative unread count is treated like zero: no count is shown.
    item.unread_count = -2;
    EXPECT_EQ(conversationHeading(item), "Conversation");

    // From here the same item is changed step by step, and each new field overrides those set
    // before it. The order of these lines therefore matters: blocked hides the voice message,
    // system text beats blocked, and a missing time means there is no message at all.
    item.last_message.preview = "  ";
    EXPECT_EQ(lastMessagePreview(item), "redfox: Message");
    item.last_message.kind = "audio";
    EXPECT_EQ(lastMessagePreview(item), "redfox: voice message");
    item.last_message.duration_seconds = 65;
    EXPECT_EQ(lastMessagePreview(item), "redfox: voice message (1 minute 5 seconds)");
    item.last_message.from_blocked = true;
    EXPECT_EQ(lastMessagePreview(item), "Message from someone you blocked");
    item.last_message.system_text = " redfox joined ";
    EXPECT_EQ(lastMessagePreview(item), "redfox joined");
    item.last_message.created_at.clear();
    EXPECT_EQ(lastMessagePreview(item), "No messages yet");
    EXPECT_EQ(lastMessageTime(item, now), "");
}

TEST_P(ConversationText, MutedAndRow) {
    const TimePoint now = utc(2024, 6, 1, 12);
    EXPECT_FALSE(isMuted(std::nullopt, now));
    // "always" is recognised before any time comparison, so even the latest possible time is still
    // muted.
    EXPECT_TRUE(isMuted(std::string("always"), TimePoint::max()));
    EXPECT_FALSE(isMuted(std::string("Always"), now));
    // A mute that ends exactly now is over; one second later is still muted.
    EXPECT_FALSE(isMuted(std::string("2024-06-01T12:00:00Z"), now));
    EXPECT_TRUE(isMuted(std::string("2024-06-01T12:00:01Z"), now));
    // An unreadable end time counts as not muted.
    EXPECT_FALSE(isMuted(std::string("soon"), now));

    ConversationListItem item = conversation();
    item.muted_until = "always";
    EXPECT_EQ(conversationRow(item, local(2024, 6, 1, 18)),
              "Team plans (3 unread), redfox: see you at 5, 14:07, muted");
    item.muted_until.reset();
    // Unlike a comment row, a conversation row leaves out an unreadable time together with its
    // separator.
    item.last_message.created_at = "bad";
    EXPECT_EQ(conversationRow(item, now), "Team plans (3 unread), redfox: see you at 5");
}

TEST_P(ConversationText, InvitationsAndUserNames) {
    GroupInvitation inv;
    EXPECT_EQ(invitationRow(inv), "Group chat, invited");
    inv.name = "  ";
    EXPECT_EQ(invitationRow(inv), "Group chat, invited");
    inv.name = " Book club ";
    inv.invited_by = ConversationUser{};
    inv.invited_by->username = " redfox ";
    // The username is used as it stands, hence the double blank; a full name is trimmed and
    // preferred.
    EXPECT_EQ(invitationRow(inv), "Book club, invited by  redfox ");
    inv.invited_by->full_name = " Red Fox ";
    EXPECT_EQ(invitationRow(inv), "Book club, invited by Red Fox");
}

Message textMessage() {
    Message m;
    m.sender.username = "nightowl";
    m.content.type = "text";
    m.content.text = " sounds good ";
    m.created_at = "2024-06-01T12:07:00Z";
    return m;
}

TEST_P(ConversationText, MessageRows) {
    const TimePoint now = local(2024, 6, 1, 18);
    struct Case {
        const char* name;
        Message message;
        bool showBlocked;
        std::string row;
        std::string preview;
    };
    std::vector<Case> cases;
    cases.push_back({"text", textMessage(), false, "nightowl, sounds good, 14:07", "nightowl: sounds good"});
    {
        Message m = textMessage();
        m.replied_to = MessageRepliedTo{};
        m.replied_to->author.username = "redfox";
        cases.push_back(
            {"reply", m, false, "Reply to redfox. nightowl, sounds good, 14:07", "nightowl: sounds good"});
        // Reuses the reply above. The earlier case already holds its own copy, so changing the
        // message here doesn't affect it.
        m.content.type = "audio";
        m.content.duration_seconds = 42;
        // The row gives the length as minutes and seconds, 0:42, while the preview leaves out both
        // the length and the reply.
        cases.push_back({"audio reply", m, false, "Reply to redfox. nightowl: Audio message (0:42), 14:07",
                         "nightowl sent a voice message"});
    }
    {
        Message m = textMessage();
        m.content.type = "audio";
        // A length of 0 is treated like an unknown one and isn't shown.
        m.content.duration_seconds = 0;
        cases.push_back(
            {"audio of 0", m, false, "nightowl: Audio message, 14:07", "nightowl sent a voice message"});
        m.content.duration_seconds.reset();
        cases.push_back(
            {"audio unknown", m, false, "nightowl: Audio message, 14:07", "nightowl sent a voice message"});
    }
    {
        Message m = textMessage();
        // Empty text is replaced by the word "Message", so neither the row nor the preview ends up
        // blank.
        m.content.text = "";
        cases.push_back({"empty text", m, false, "nightowl, Message, 14:07", "nightowl: Message"});
        m.content.text = "hello";
        m.created_at = "later";
        cases.push_back({"bad time", m, false, "nightowl, hello", "nightowl: hello"});
    }
    {
        Message m = textMessage();
        m.from_blocked = true;
        cases.push_back({"blocked", m, false, "Message from someone you blocked, 14:07",
                         "Message from someone you blocked"});
        // The flag reveals the text in the row only; messagePreview takes no such flag and keeps
        // it hidden.
        cases.push_back(
            {"blocked shown", m, true, "nightowl, sounds good, 14:07", "Message from someone you blocked"});
    }
    {
        Message m = textMessage();
        m.system.type = "member_joined";
        // The row strips the trailing dots and blanks before it adds the time, so "joined. ."
        // becomes "joined, 14:07". The preview trims only the outer blanks.
        m.system.text = " redfox joined. . ";
        cases.push_back({"system", m, false, "redfox joined, 14:07", "redfox joined. ."});
    }
    {
        Message m = textMessage();
        m.sender = {};
        cases.push_back(
            {"anonymous", m, false, "Anonymous User, sounds good, 14:07", "Anonymous User: sounds good"});
    }
    {
        // A pasted block is spoken cut, after the sender; the row keeps all of it.
        Message m = textMessage();
        m.content.text = std::string(1000, 'x');
        cases.push_back({"long", m, false, "nightowl, " + std::string(1000, 'x') + ", 14:07",
                         "nightowl: " + std::string(200, 'x') + "\u2026 and 800 more characters"});
    }
    for (const auto& c : cases) {
        EXPECT_EQ(messageRow(c.message, now, c.showBlocked), c.row) << c.name;
        EXPECT_EQ(messagePreview(c.message), c.preview) << c.name;
    }
}

TEST(ReadableSpeech, ALongTextIsCutAndTheRestCounted) {
    std::string words;
    // Adds five characters at a time and stops at exactly 230, with a blank as every fifth
    // character.
    while (words.size() < 230)
        words += "word ";
    std::string accents;
    // 201 characters of two bytes each, 402 bytes in all, so counting bytes would cut in the wrong
    // place.
    for (int i = 0; i < 201; ++i)
        accents += "\u00e9";
    struct Case {
        const char* name;
        std::string text;
        std::string spoken;
    };
    // The limit is 200 characters, and a text of exactly that length isn't cut. In the word case
    // the last blank within the limit is at index 199, so 199 characters are spoken and 230 - 199
    // = 31 remain. The accents keep 400 bytes, which is 200 characters, leaving 1 and the singular
    // "character".
    const Case cases[] = {
        {"short", "Message sent", "Message sent"},
        {"exactly the length", std::string(200, 'x'), std::string(200, 'x')},
        {"a pasted block", std::string(192'000, 'x'),
         std::string(200, 'x') + "\u2026 and 191,800 more characters"},
        {"words end at a blank", words, words.substr(0, 199) + "\u2026 and 31 more characters"},
        {"characters, not bytes", accents, accents.substr(0, 400) + "\u2026 and 1 more character"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readableSpeech(c.text), c.spoken) << c.name;
}

TEST_P(ConversationText, SenderTextAndSpokenDuration) {
    Profile p;
    EXPECT_EQ(messageSender(p), "Anonymous User");
    p.username = " owl ";
    EXPECT_EQ(messageSender(p), " owl ");
    // A blank full name doesn't hide the username, which is again returned untrimmed.
    p.full_name = "  ";
    EXPECT_EQ(messageSender(p), " owl ");
    p.full_name = " Night Owl ";
    EXPECT_EQ(messageSender(p), "Night Owl");

    Message m = textMessage();
    // The system type alone makes it a system message. Its missing system text gives an empty
    // string, not the ordinary content that is still present.
    m.system.type = "renamed";
    EXPECT_TRUE(isSystemMessage(m));
    EXPECT_EQ(messageText(m), "");
    EXPECT_FALSE(isSystemMessage(textMessage()));

    struct Case {
        double s;
        const char* text;
    };
    // Rounded to whole seconds first, so 0.4 gives 0 and 59.5 gives "1 minute". A zero seconds
    // part is left out, each unit has its own singular, and 125 splits into 2 x 60 + 5.
    const Case cases[] = {{0, "0 seconds"},          {0.4, "0 seconds"}, {1, "1 second"},
                          {45, "45 seconds"},        {60, "1 minute"},   {125, "2 minutes 5 seconds"},
                          {61, "1 minute 1 second"}, {-3, "0 seconds"},  {59.5, "1 minute"}};
    for (const auto& c : cases)
        EXPECT_EQ(spokenDuration(c.s), c.text) << c.s;
    // Empty pieces are skipped along with their separators, which is how a row can leave out a
    // missing part.
    EXPECT_EQ(joinNonEmpty({"", "a", "", "b", ""}), "a, b");
    EXPECT_EQ(joinNonEmpty({}), "");
}

} // namespace
} // namespace sonvela::format
