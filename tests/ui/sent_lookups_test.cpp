// Finding the member's own send among what the service lists, after its answer came too late: a
// match must be the member's, of that content and reply target, and new since the send.

#include "text/time_text.h"
#include "ui/sending/sent_lookups.h"

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

using sdk::models::Comment;
using sdk::models::Message;
using sdk::models::Voxlet;

Message message(std::int64_t id, const std::string& sender, const char* text,
                std::optional<std::int64_t> parent = std::nullopt) {
    Message m;
    m.id = id;
    m.sender.id = sender;
    if (text)
        m.content.text = text;
    m.parent_message_id = parent;
    return m;
}

TEST(SentLookups, AMessageIsTheMembersOwnNewOneWithItsTextAndReplyTarget) {
    const SentText<std::int64_t> sent{"me", "See you there", 7, {40, 41}};
    const struct {
        const char* what;
        std::vector<Message> newest;
        std::optional<std::int64_t> found;
    } cases[] = {
        {"the new one", {message(43, "mina", "See you there", 7), message(42, "me", "See you there", 7)}, 42},
        {"spaces around it, as the service may trim", {message(42, "me", "  See you there\n", 7)}, 42},
        {"an earlier one of the same words", {message(41, "me", "See you there", 7)}, std::nullopt},
        {"someone else's", {message(42, "mina", "See you there", 7)}, std::nullopt},
        {"another reply target", {message(42, "me", "See you there", 8)}, std::nullopt},
        {"not a reply", {message(42, "me", "See you there")}, std::nullopt},
        {"other words", {message(42, "me", "See you")}, std::nullopt},
        {"nothing listed", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = findSentMessage(c.newest, sent);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.found);
    }
}

TEST(SentLookups, ACommentIsTheMembersOwnNewOneWithItsTextAndReplyTarget) {
    const auto comment = [](const char* id, const char* author, const char* text, const char* parent) {
        Comment c;
        c.public_id = id;
        c.author.id = author;
        c.content.text = text;
        if (parent)
            c.parent_comment_public_id = parent;
        return c;
    };
    const SentText<std::string> sent{"me", "Lovely", std::nullopt, {"c-1"}};
    EXPECT_EQ(findPostedComment({comment("c-2", "me", "Lovely", nullptr)}, sent)->public_id, "c-2");
    EXPECT_FALSE(findPostedComment({comment("c-1", "me", "Lovely", nullptr)}, sent)) << "there before";
    EXPECT_FALSE(findPostedComment({comment("c-2", "me", "Lovely", "c-1")}, sent)) << "a reply";
    EXPECT_FALSE(findPostedComment({comment("c-2", "asha", "Lovely", nullptr)}, sent));
}

TEST(SentLookups, AVoiceTakeIsTheMembersOwnNewRecordingWithItsReplyTarget) {
    const auto voice = [](std::int64_t id, const char* sender, std::optional<std::int64_t> parent) {
        auto m = message(id, sender, nullptr, parent);
        m.content.type = "audio";
        return m;
    };
    const SentTake reply{"me", "7", {"40", "41"}};
    const struct {
        const char* what;
        Message listed;
        bool found;
    } cases[] = {
        {"the new one", voice(42, "me", 7), true},
        {"one listed when it went", voice(41, "me", 7), false},
        {"someone else's", voice(42, "mina", 7), false},
        {"another reply target", voice(42, "me", 8), false},
        {"not a reply", voice(42, "me", std::nullopt), false},
        {"a text of the member's", message(42, "me", "Hello", 7), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findSentVoiceMessage({c.listed}, reply).has_value(), c.found);
    }

    Comment audio;
    audio.public_id = "c-2";
    audio.author.id = "me";
    audio.content.type = "audio";
    const SentTake comment{"me", std::nullopt, {"c-1"}};
    EXPECT_EQ(findPostedAudioComment({audio}, comment)->public_id, "c-2");
    EXPECT_FALSE(findPostedAudioComment({audio}, SentTake{"me", std::nullopt, {"c-2"}})) << "there before";
    EXPECT_FALSE(findPostedAudioComment({audio}, SentTake{"me", "c-1", {}})) << "not that reply";
    audio.content.type = "text";
    EXPECT_FALSE(findPostedAudioComment({audio}, comment)) << "a text comment";
}

TEST(SentLookups, AVoxletIsTheMembersOwnOfThatTitleMadeSinceThePublishBegan) {
    const auto since = *format::parseTimestamp("2024-03-05T12:00:00Z");
    const auto voxlet = [](const char* id, const char* author, const char* title, const char* made) {
        Voxlet v;
        v.public_id = id;
        v.author.id = author;
        v.title = title;
        v.created_at = made;
        return v;
    };
    const struct {
        const char* what;
        Voxlet listed;
        bool found;
    } cases[] = {
        {"made after", voxlet("v1", "me", "Morning", "2024-03-05T12:00:03Z"), true},
        {"stamped a little early by the service's clock",
         voxlet("v1", "me", "Morning", "2024-03-05T11:57:00Z"), true},
        {"an older one of that title", voxlet("v1", "me", "Morning", "2024-03-05T11:00:00Z"), false},
        {"no readable time", voxlet("v1", "me", "Morning", "soon"), false},
        {"another title", voxlet("v1", "me", "Evening", "2024-03-05T12:00:03Z"), false},
        {"someone else's", voxlet("v1", "asha", "Morning", "2024-03-05T12:00:03Z"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findPublishedVoxlet({c.listed}, "me", "Morning", since).has_value(), c.found);
    }
}

} // namespace
} // namespace sonvela::ui
