// The rows of a conversation page: the label and the three cells of each kind of message (hidden
// and revealed, system texts, voice messages with and without a length, replies), the picture rule,
// and a row past the end.

#include "support/manual_clock.h"
#include "text/conversation_text.h"
#include "ui/conversations/message_list_source.h"

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

using sdk::models::Message;

// Only the username is set, so the name in a row comes from it unless a test adds a full name. The
// id is the username with "id-" in front ("river" becomes "id-river"), which is the form a test
// must use for `myUserId`. `created_at` stays empty, which keeps times out of the expected
// strings.
Message textMessage(std::int64_t id, const std::string& sender, const std::string& text) {
    Message m;
    m.id = id;
    m.sender.id = "id-" + sender;
    m.sender.username = sender;
    m.content.type = "text";
    m.content.text = text;
    return m;
}

// Clears the text as well as changing the type, so the row has nothing but the type and length to
// build its words from. A null length and a length of 0 are different inputs, and the cases below
// expect different cells for them.
Message voiceMessage(std::int64_t id, const std::string& sender, std::optional<std::int64_t> seconds) {
    Message m = textMessage(id, sender, "");
    m.content.type = "audio";
    m.content.text.reset();
    m.content.duration_seconds = seconds;
    return m;
}

// Sender and content stay empty, so whatever the row shows can only come from `system.text`.
Message systemMessage(std::int64_t id, const std::string& text) {
    Message m;
    m.id = id;
    m.system.type = "member_added";
    m.system.text = text;
    return m;
}

// Works on its own copy, so calls can be nested around another builder. The expected rows name
// only the author of the original; its id is fixed at 1.
Message replyTo(Message m, const std::string& author) {
    m.replied_to = sdk::models::MessageRepliedTo{};
    m.replied_to->author.username = author;
    m.replied_to->id = 1;
    return m;
}

// Sets the flag and leaves sender and text in place, because the revealed case expects to read
// them again.
Message blocked(Message m) {
    m.from_blocked = true;
    return m;
}

TEST(MessageRows, LabelAndCellsOfEachKind) {
    struct Case {
        const char* name;
        Message message;
        bool revealed;
        std::string label, from, body;
    };
    // The username is empty and the full name is only spaces, so neither gives a usable name and
    // the row has to fall back to "Anonymous User".
    Message blankSender = textMessage(9, "", "hi");
    blankSender.sender.full_name = "   ";
    // Has a username too, so the case shows that a full name wins over it, and that name and text
    // both lose their outer spaces.
    Message trimmed = textMessage(10, "ana", "  ok  ");
    trimmed.sender.full_name = " Ana Lind ";
    // The label and the body cell are built differently. A text label joins name and words with a
    // comma, a voice label with a colon. A length of 65 s reads 1:05 in both, but 0 s shows as
    // (0:00) in the cell and is left out of the label. A reply's prefix goes before the name in
    // the label and before the words in the cell.
    const std::vector<Case> cases{
        {"text", textMessage(1, "mina", "Hello"), false, "mina, Hello", "mina", "Hello"},
        {"blank text reads Message", textMessage(2, "mina", " \n "), false, "mina, Message", "mina",
         "Message"},
        {"full name trimmed", trimmed, false, "Ana Lind, ok", "Ana Lind", "ok"},
        {"no name at all", blankSender, false, "Anonymous User, hi", "Anonymous User", "hi"},
        {"voice with length", voiceMessage(3, "mina", 65), false, "mina: Audio message (1:05)", "mina",
         "Audio message (1:05)"},
        {"voice of zero seconds", voiceMessage(4, "mina", 0), false, "mina: Audio message", "mina",
         "Audio message (0:00)"},
        {"voice without length", voiceMessage(5, "mina", std::nullopt), false, "mina: Audio message", "mina",
         "Audio message"},
        {"voice reply", replyTo(voiceMessage(6, "mina", 7), "theo"), false,
         "Reply to theo. mina: Audio message (0:07)", "mina", "Reply to theo. Audio message (0:07)"},
        {"text reply", replyTo(textMessage(7, "mina", "Yes"), "theo"), false, "Reply to theo. mina, Yes",
         "mina", "Reply to theo. Yes"},
        {"hidden", blocked(textMessage(8, "lupe", "secret")), false, "Message from someone you blocked", "",
         "Message from someone you blocked"},
        {"revealed", blocked(textMessage(8, "lupe", "secret")), true, "lupe, secret", "lupe", "secret"},
        {"system keeps its dots in the cell", systemMessage(11, " Theo joined... "), false, "Theo joined", "",
         "Theo joined..."},
        {"system without text", systemMessage(12, ""), false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh source for each case, because the hidden and revealed cases share id 8 and a
        // revealed id must not carry over.
        MessageListSource source;
        source.messages = {c.message};
        if (c.revealed)
            source.revealedMessages.insert(c.message.id);
        EXPECT_EQ(source.rowLabel(0), c.label);
        EXPECT_EQ(source.cell(0, 0), c.from);
        EXPECT_EQ(source.cell(0, 1), c.body);
        EXPECT_EQ(source.cell(0, 2), ""); // created_at is empty: no time, and no trailing comma
        EXPECT_EQ(source.key(0), std::to_string(c.message.id));
    }
}

TEST(MessageRows, TimeJoinsTheLabelAndFillsItsCell) {
    // Declared before the source, which is given its address, so the clock is destroyed after it.
    test::ManualClock clock;
    MessageListSource source(&clock);
    Message m = textMessage(1234, "mina", "Hello");
    m.created_at = "2023-11-14T20:00:00Z";
    source.messages = {m, systemMessage(2, "Theo joined.")};
    source.messages[1].created_at = m.created_at;
    // The expected time is made by the same formatter with the same clock, so the test checks
    // where the time goes, not how it is written.
    const std::string time = format::messageTime(m.created_at, clock.wallNow());
    // With an empty time the cell check below would pass without showing that the cell was filled.
    ASSERT_FALSE(time.empty());
    EXPECT_EQ(source.cell(0, 2), time);
    EXPECT_EQ(source.rowLabel(0), "mina, Hello, " + time);
    // The full stop of "Theo joined." is dropped before the time is joined on, so the label
    // doesn't read "joined., ".
    EXPECT_EQ(source.rowLabel(1), "Theo joined, " + time);
    EXPECT_EQ(source.key(0), "1234");
}

// With one row listed, row 1 is the first index past the end and row 5 is well past it. Column 3
// is the first after the three cells. Each lookup has to answer with an empty value or -1 and not
// read outside the list.
TEST(MessageRows, RowsPastTheEndAndUnknownColumnsAreEmpty) {
    MessageListSource source;
    source.messages = {textMessage(1, "mina", "Hello")};
    EXPECT_EQ(source.count(), 1u);
    EXPECT_EQ(source.key(1), "");
    EXPECT_EQ(source.rowLabel(1), "");
    EXPECT_EQ(source.cell(5, 1), "");
    EXPECT_TRUE(source.text(1).empty());
    EXPECT_TRUE(source.cellText(1, 0).empty());
    EXPECT_EQ(source.cell(0, 3), "");
    EXPECT_EQ(source.imageIndex(1), -1);
}

// Covers the member's own message, someone else's and a system text, so no kind of row asks for a
// picture when the source has no image list.
TEST(MessageRows, WithoutAPictureCacheThereAreNoPictures) {
    MessageListSource source;
    source.myUserId = "id-river";
    source.messages = {textMessage(1, "river", "mine"), textMessage(2, "mina", "hers"),
                       systemMessage(3, "x")};
    EXPECT_EQ(source.images(), nullptr);
    for (std::size_t row = 0; row < source.count(); ++row)
        EXPECT_EQ(source.imageIndex(row), -1);
}

} // namespace
} // namespace sonvela::ui
