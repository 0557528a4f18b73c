// Finding the member's own send among what the service lists, after its answer was lost: a match
// must be the member's, of that content, reply target and length, and newer than what the service
// held as the send began, by the service's own times; the look reads back page by page to that mark,
// and a page it can't read is no answer.

#include "sdk/models/feed.h"
#include "ui/sending/sent_lookups.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace sonvela::ui {
namespace {

using app::SendMark;
using sdk::models::Comment;
using sdk::models::Message;
using sdk::models::Voxlet;

/// The service's time `seconds` after noon, as it writes it.
std::string at(int seconds) {
    char text[64];
    // at(61) gives 12:01:01 and at(3000) gives 12:50:00. The hour is not wrapped, so values have
    // to stay below 43200, where it would reach 24.
    std::snprintf(text, sizeof text, "2024-03-05T%02d:%02d:%02d.250000+00:00", 12 + seconds / 3600,
                  (seconds / 60) % 60, seconds % 60);
    // Negative values all give one and the same stamp: at(-1) and at(-100) don't differ, so they
    // can't order two early records.
    return seconds < 0 ? "2024-03-04T12:00:00.250000+00:00" : text; // before noon: yesterday
}

// A null `text` makes an audio message with no text content, and an empty `parent` makes one that
// is not a reply.
Message message(std::int64_t id, const std::string& sender, const char* text, const std::string& made,
                std::optional<std::int64_t> parent = std::nullopt) {
    Message m;
    m.id = id;
    m.sender.id = sender;
    m.content.type = text ? "text" : "audio";
    if (text)
        m.content.text = text;
    m.parent_message_id = parent;
    m.created_at = made;
    return m;
}

// Built on message() with a null text, which sets the audio type; only the length is added.
Message voice(std::int64_t id, const std::string& sender, std::int64_t seconds, const std::string& made,
              std::optional<std::int64_t> parent = std::nullopt) {
    auto m = message(id, sender, nullptr, made, parent);
    m.content.duration_seconds = seconds;
    return m;
}

// The counterpart for comments, whose ids and reply targets are strings where a message has
// numbers.
Comment comment(const char* id, const char* author, const char* text, const std::string& made,
                const char* parent = nullptr) {
    Comment c;
    c.public_id = id;
    c.author.id = author;
    c.content.type = text ? "text" : "audio";
    if (text)
        c.content.text = text;
    if (parent)
        c.parent_comment_public_id = parent;
    c.created_at = made;
    return c;
}

// Without `seconds` the voxlet lists no length at all, which the finder treats differently from a
// wrong length.
Voxlet listedVoxlet(const char* id, const char* author, const char* title, const std::string& made,
                    std::optional<std::int64_t> seconds = std::nullopt) {
    Voxlet v;
    v.public_id = id;
    v.author.id = author;
    v.title = title;
    v.created_at = made;
    v.duration_seconds = seconds;
    return v;
}

/// The service's list as pages (newest first), each a cursor page as the service sends it.
template <typename Page, typename Record>
std::vector<Page> paged(const std::vector<std::vector<Record>>& pages) {
    std::vector<Page> out;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        Page page;
        page.success = true;
        page.data.items = pages[i];
        // The cursor is the index of the next page as text. Three pages carry "1", "2" and none,
        // and lookThrough turns the cursor back into an index.
        page.data.has_more = i + 1 < pages.size();
        if (page.data.has_more)
            page.data.next_cursor = std::to_string(i + 1);
        out.push_back(std::move(page));
    }
    return out;
}

/// What a look over `pages` finds with `find`, and which pages it read; a page at `failing` fails.
template <typename Reply, typename Page, typename Find> struct Looked {
    // Starts as an error, so a look that never answers can't be taken for one that found nothing.
    Found<Reply> found = Error{};
    // Page indexes in the order asked for, a failing page included.
    std::vector<int> read;
};

// Runs pagedLook against pages held in memory. The reader answers before it returns, so the whole
// look is over by the end of this function and its lambdas may hold references to locals.
template <typename Reply, typename Page, typename Find>
Looked<Reply, Page, Find> lookThrough(std::vector<Page> pages, Find find, int failing = -1) {
    Looked<Reply, Page, Find> looked;
    ReadPage<Page> read = [&](const std::optional<std::string>& cursor,
                              std::function<void(Result<Page>)> done) {
        // No cursor means the first page; "1" means the page at index 1.
        const int index = cursor ? std::stoi(*cursor) : 0;
        looked.read.push_back(index);
        // The default of -1 matches no index, so no page fails unless a test names one.
        if (index == failing)
            return done(Error{0, "network", "You're offline or the server can't be reached", {}});
        // at() throws for a page past the end, so a look that went on after has_more was false
        // would fail the test.
        done(pages.at(static_cast<std::size_t>(index)));
    };
    bool answered = false;
    // pagedLook hands back a function that starts the look when it is called with a receiver for
    // the answer, which happens here at once.
    pagedLook<Reply, Page>(read, find)([&](Found<Reply> found) {
        answered = true;
        looked.found = std::move(found);
    });
    EXPECT_TRUE(answered);
    return looked;
}

TEST(SentLookups, AMarkIsTheNewestTimeTheServiceListedWithEveryIdStampedThen) {
    // Listed in any order; a record without a readable time says nothing of what was held.
    const auto mark =
        markOf(std::vector<Message>{message(40, "me", "a", at(5)), message(42, "mina", "b", at(9)),
                                    message(43, "me", "c", "soon"), message(41, "asha", "d", at(9))});
    // 42 and 41 share the newest time and are both kept, in listed order; 40 is older and 43 has
    // no readable time. Ids are held as text, so one mark type serves messages, comments and
    // voxlets.
    EXPECT_EQ(mark, (SendMark{at(9), {"42", "41"}}));
    EXPECT_EQ(markOf(std::vector<Message>{}), SendMark{}) << "nothing held";
    EXPECT_EQ(markOf(std::vector<Comment>{comment("c-1", "me", "x", at(3))}), (SendMark{at(3), {"c-1"}}));
    EXPECT_EQ(markOf(std::vector<Voxlet>{listedVoxlet("v1", "me", "x", at(3)),
                                         listedVoxlet("v2", "me", "y", at(2))}),
              (SendMark{at(3), {"v1"}}));

    // Time decides first, and the ids only on a tie. Times are compared as moments, not as text:
    // "09.25Z" and "09.250000+00:00" are equal, so the listed id 41 is not new.
    const struct {
        const char* what;
        std::string made;
        const char* id;
        bool newer;
    } cases[] = {
        {"later by the service's time", at(10), "50", true},
        {"earlier", at(8), "50", false},
        {"stamped at the same time, not listed then", at(9), "50", true},
        {"stamped at the same time and listed then", at(9), "41", false},
        {"the same time written another way", "2024-03-05T12:00:09.25Z", "41", false},
        {"no readable time", "soon", "50", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(newerThan(mark, c.made, c.id), c.newer);
    }
    // Even yesterday's record is newer than an empty mark, since there is no time or id to hold it
    // against.
    EXPECT_TRUE(newerThan(SendMark{}, at(-1), "1")) << "the service held nothing: all it lists is new";
}

TEST(SentLookups, AMessageIsTheMembersOwnTextNewerThanTheMarkFoundBackToIt) {
    using Reply = sdk::models::MessageSuccessResponse;
    const SentText<std::int64_t> sent{"me", "ok", std::nullopt};
    // Yesterday the member wrote the same "ok"; the send began at noon, with that the newest.
    const std::vector<Message> yesterday{message(40, "me", "ok", at(-1))};
    std::vector<Message> othersSince;
    // Ids 100 down to 76, from at(60) down to at(36): a full page, newest first, and all of it
    // newer than the mark, so the look has to read the next page.
    for (int i = 0; i < 25; ++i)
        othersSince.push_back(message(100 - i, "mina", "hi", at(60 - i)));
    // `found` is the id expected, or nothing; `read` fixes how far back the look goes. In the last
    // row a third page exists but is not asked for, as the second already holds a record as old as
    // the mark.
    const struct {
        const char* what;
        SendMark mark;
        std::vector<std::vector<Message>> pages;
        std::optional<std::int64_t> found;
        std::vector<int> read;
    } cases[] = {
        // The page had not loaded: the mark is the service's, read before the send.
        {"sent while its page had not loaded",
         markOf(yesterday),
         {{message(42, "me", "ok", at(2)), message(40, "me", "ok", at(-1))}},
         42,
         {0}},
        {"not sent: only the identical earlier text",
         markOf(yesterday),
         {{message(40, "me", "ok", at(-1))}},
         std::nullopt,
         {0}},
        {"not sent, and the service held nothing before", SendMark{}, {{}}, std::nullopt, {0}},
        {"a tie on the time with what was there",
         SendMark{at(0), {"40"}},
         {{message(41, "me", "ok", at(0)), message(40, "me", "ok", at(0))}},
         41,
         {0}},
        {"a tie, and only what was there",
         SendMark{at(0), {"40"}},
         {{message(40, "me", "ok", at(0))}},
         std::nullopt,
         {0}},
        {"spaces around it, as the service may trim",
         markOf(yesterday),
         {{message(42, "me", "  ok\n", at(2))}},
         42,
         {0}},
        {"someone else's", markOf(yesterday), {{message(42, "mina", "ok", at(2))}}, std::nullopt, {0}},
        {"a reply with those words",
         markOf(yesterday),
         {{message(42, "me", "ok", at(2), 7)}},
         std::nullopt,
         {0}},
        {"further back than one page",
         markOf(yesterday),
         {othersSince, {message(42, "me", "ok", at(2)), message(40, "me", "ok", at(-1))}},
         42,
         {0, 1}},
        {"not there, read back to the mark and no further",
         markOf(yesterday),
         {othersSince, {message(41, "mina", "ok", at(2)), message(40, "me", "ok", at(-1))}, {}},
         std::nullopt,
         {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto looked =
            lookThrough<Reply>(paged<sdk::models::ListMessagesResponse>(c.pages),
                               [&](const auto& items) { return findSentMessage(items, sent, c.mark); });
        // There are two layers here: an error means the look could not tell, while an empty value
        // in a good result means it read far enough and the send is not there.
        ASSERT_TRUE(looked.found.ok());
        // Reduces the reply to its id, so that "not there" and a wrong match are both caught by
        // one comparison.
        EXPECT_EQ(looked.found.value() ? std::optional(looked.found.value()->data.id) : std::nullopt,
                  c.found);
        EXPECT_EQ(looked.read, c.read);
    }
    // The reverse of the row with a reply above: a send that was a reply matches only under its
    // own target, 7 and not 8.
    const SentText<std::int64_t> reply{"me", "ok", 7};
    EXPECT_EQ(findSentMessage({message(42, "me", "ok", at(2), 7)}, reply, markOf(yesterday)).found->id, 42);
    EXPECT_FALSE(findSentMessage({message(42, "me", "ok", at(2), 8)}, reply, markOf(yesterday)).found)
        << "another reply target";
}

TEST(SentLookups, ACommentIsTheMembersOwnTextNewerThanTheMark) {
    const SentText<std::string> sent{"me", "Lovely", std::nullopt};
    // The mark's time is noon and "c-1" was listed then. In the table the comment from the day
    // before falls out by its time, and "c-1" itself by its id.
    const SendMark mark{at(0), {"c-1"}};
    const struct {
        const char* what;
        Comment listed;
        bool found;
    } cases[] = {
        {"the new one", comment("c-2", "me", "Lovely", at(1)), true},
        {"an identical earlier one", comment("c-0", "me", "Lovely", at(-1)), false},
        {"the one there when it went", comment("c-1", "me", "Lovely", at(0)), false},
        {"a reply", comment("c-2", "me", "Lovely", at(1), "c-1"), false},
        {"someone else's", comment("c-2", "asha", "Lovely", at(1)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The finder is called on a single record, without paging, so each row tests one condition
        // of the match.
        EXPECT_EQ(findPostedComment({c.listed}, sent, mark).found.has_value(), c.found);
    }
}

TEST(SentLookups, ATakeIsTheMembersNewRecordingOfItsLengthAndReplyTarget) {
    const SendMark mark{at(0), {"40"}};
    // The target is text here although a message's parent is a number, so "7" has to match 7. The
    // length of 3.6 seconds accepts a listed 3 or 4, as the service may cut or round it, but not
    // 9.
    const SentTake reply{"me", "7", 3.6};
    const struct {
        const char* what;
        Message listed;
        bool found;
    } cases[] = {
        {"the new one, its length in whole seconds", voice(42, "me", 3, at(2), 7), true},
        {"the new one, its length rounded up", voice(42, "me", 4, at(2), 7), true},
        {"a recording of another length", voice(42, "me", 9, at(2), 7), false},
        {"an earlier recording to that target", voice(39, "me", 3, at(-1), 7), false},
        {"someone else's", voice(42, "mina", 3, at(2), 7), false},
        {"another reply target", voice(42, "me", 3, at(2), 8), false},
        {"not a reply", voice(42, "me", 3, at(2)), false},
        {"a text of the member's", message(42, "me", "Hello", at(2), 7), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findSentVoiceMessage({c.listed}, reply, mark).found.has_value(), c.found);
    }
    auto unlisted = voice(42, "me", 0, at(2), 7);
    // Removes the length altogether; the 0 given above would be a listed length and not a missing
    // one.
    unlisted.content.duration_seconds.reset();
    EXPECT_TRUE(findSentVoiceMessage({unlisted}, reply, mark).found)
        << "no length listed: nothing to tell by";

    // A null text makes it an audio comment. Its listed 12 seconds fit a take of 12.4 and not one
    // of 3.0, and having no parent it fits only a take that is not a reply.
    auto audio = comment("c-2", "me", nullptr, at(2));
    audio.content.duration_seconds = 12;
    const SendMark held{at(0), {"c-1"}};
    EXPECT_EQ(findPostedAudioComment({audio}, SentTake{"me", std::nullopt, 12.4}, held).found->public_id,
              "c-2");
    EXPECT_FALSE(findPostedAudioComment({audio}, SentTake{"me", std::nullopt, 3.0}, held).found)
        << "another length";
    EXPECT_FALSE(findPostedAudioComment({audio}, SentTake{"me", "c-1", 12.4}, held).found)
        << "not that reply";
    // The same take and the same comment as the first check, but now the mark lists "c-2" at that
    // very time, so it was there before the send.
    EXPECT_FALSE(
        findPostedAudioComment({audio}, SentTake{"me", std::nullopt, 12.4}, SendMark{at(2), {"c-2"}}).found)
        << "there before";
    // Comes last because it changes the record the checks above share: all else still matches, and
    // the type alone rules it out.
    audio.content.type = "text";
    EXPECT_FALSE(findPostedAudioComment({audio}, SentTake{"me", std::nullopt, 12.4}, held).found) << "a text";
}

TEST(SentLookups, AVoxletIsTheMembersNewOneOfThatTitleByTheServicesTimesAlone) {
    using Reply = sdk::models::VoxletSuccessResponse;
    // Holds the member, the title and the length, and no time of the client's; what counts as new
    // is left to the mark.
    const SentVoxlet sent{"me", "Morning", 30.2};
    // Four minutes before this publish began the member published a first "Morning": the mark.
    const std::vector<Voxlet> before{listedVoxlet("v0", "me", "Morning", at(-1), 31),
                                     listedVoxlet("v1", "me", "Morning", at(60), 30)};
    // Works out to at(60) with "v1"; "v0", from the day before, is older and leaves no id in it.
    const SendMark mark = markOf(before);
    // The publish lasts 30.2 seconds, so a listed 30 fits and 95 does not. In the row for a voxlet
    // not made, "v1" is ruled out by its id in the mark and "v0" by its time.
    const struct {
        const char* what;
        std::vector<Voxlet> listed;
        std::optional<std::string> found;
    } cases[] = {
        {"made after the mark", {listedVoxlet("v2", "me", "Morning", at(300), 30), before[1]}, "v2"},
        // Only the service's times are compared: the client's clock, ten minutes either way of the
        // service's, takes no part.
        {"made a second after the mark (a client clock ten minutes ahead would call it old)",
         {listedVoxlet("v2", "me", "Morning", at(61), 30), before[1]},
         "v2"},
        {"not made: the same-titled earlier one (a client clock ten minutes behind would call it new)",
         {before[1], before[0]},
         std::nullopt},
        {"another title", {listedVoxlet("v2", "me", "Evening", at(300), 30)}, std::nullopt},
        {"another length", {listedVoxlet("v2", "me", "Morning", at(300), 95)}, std::nullopt},
        {"no length listed", {listedVoxlet("v2", "me", "Morning", at(300))}, "v2"},
        {"someone else's", {listedVoxlet("v2", "asha", "Morning", at(300), 30)}, std::nullopt},
        {"no readable time", {listedVoxlet("v2", "me", "Morning", "soon", 30)}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row's list is one page with nothing after it, so a look that finds no match ends
        // with an empty value and not with an error.
        const auto looked = lookThrough<Reply>(
            paged<sdk::models::GetUserVoxletsResponse>(std::vector<std::vector<Voxlet>>{c.listed}),
            [&](const auto& items) { return findPublishedVoxlet(items, sent, mark); });
        ASSERT_TRUE(looked.found.ok());
        EXPECT_EQ(looked.found.value() ? std::optional(looked.found.value()->data.public_id) : std::nullopt,
                  c.found);
    }
}

TEST(SentLookups, ALookThatCantReadAPageOrReachTheMarkGetsNoAnswerNeverNotFound) {
    using Reply = sdk::models::CommentSuccessResponse;
    const SentText<std::string> sent{"me", "Lovely", std::nullopt};
    const SendMark mark{at(0), {"c-1"}};
    // Shared by both looks below; it refers to `sent` and `mark`, which outlive them.
    const auto find = [&](const auto& items) { return findPostedComment(items, sent, mark); };
    std::vector<Comment> others;
    // From at(3000) to at(2976), all after the mark at noon, so no page made of these can end the
    // look. They share an id, which does no harm: none is the member's.
    for (int i = 0; i < 25; ++i)
        others.push_back(comment("o", "asha", "wow", at(3000 - i)));

    // Page 0 is read and holds no match, then page 1 fails. What was read so far doesn't settle
    // whether the comment is there, so the look has to answer with an error.
    const auto failed = lookThrough<Reply>(
        paged<sdk::models::ListCommentsResponse>(std::vector<std::vector<Comment>>{others, others}), find, 1);
    ASSERT_FALSE(failed.found.ok()) << "a page that could not be read";
    // The reader's own error comes through unchanged, so a caller can tell a lost connection from
    // a look that gave up.
    EXPECT_EQ(failed.found.error().code, "network");

    // Newer records than the look reads pages of: it stops, and does not say the send is not there.
    const auto far = lookThrough<Reply>(
        paged<sdk::models::ListCommentsResponse>(std::vector<std::vector<Comment>>(kPagesBack + 5, others)),
        find);
    ASSERT_FALSE(far.found.ok());
    // The look's own code for giving up, unlike the failure above, where no page could be had.
    EXPECT_EQ(far.found.error().code, "look_too_far");
    // Five more pages were on offer than the limit, so it was the limit that stopped the look and
    // not the end of the list.
    EXPECT_EQ(far.read.size(), static_cast<std::size_t>(kPagesBack));
}

} // namespace
} // namespace sonvela::ui
