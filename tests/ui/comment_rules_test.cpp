// The rules of the comment menu, the voxlet menu, report reasons, transcript states and edit bodies,
// each as a table.

#include "sdk/models/update_requests.h"
#include "ui/comments/comment_actions.h"
#include "ui/menus/voxlet_menu_items.h"
#include "ui/reports/report_reasons.h"
#include "ui/transcripts/transcript_state.h"
#include "ui/voxlets/edit_voxlet_body.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace sonvela::ui {
namespace {

using A = CommentAction;
using M = VoxletMenuItem;
using sdk::models::Comment;

// The type string is what makes a comment audio or text, and a parent id is what makes it a reply.
// Every comment built here has the same public id, so the rows can differ just by author, type and
// parent.
Comment byAuthor(const std::string& author, bool audio = false, bool reply = false) {
    Comment c;
    c.public_id = "cm";
    c.author.id = author;
    c.content.type = audio ? "audio" : "text";
    if (reply)
        c.parent_comment_public_id = "parent";
    return c;
}

// The expected lists are compared as vectors, so the order of the menu items is checked along with
// their presence. Adding or moving an item means updating the rows that show it.
TEST(CommentActions, MatrixOfWhoAndWhat) {
    // Value initialisation leaves each fact at its default. Both guest rows still offer Reply and
    // ViewProfile, but no AudioReply, React or Report. GoToReplied appears in the first of them
    // because that comment has a parent.
    const CommentActionFacts guest{};
    CommentActionFacts member{
        .signedIn = true, .me = "me", .reactionTypesKnown = true, .voxletAuthorId = "owner"};
    // Each variant from here on copies member and changes one fact, so a difference from the
    // member rows comes from that fact alone. Here the member's id becomes equal to
    // voxletAuthorId, which adds Delete on a stranger's comment while Report stays.
    auto owner = member;
    owner.me = "owner";
    auto moderator = member;
    moderator.canModerate = true;
    auto closed = member;
    closed.commentsClosed = true;
    auto recording = member;
    // Recording puts StopAndPost in the place where AudioReply stood.
    recording.recording = true;
    auto playing = member;
    // Pause takes the place of Play. That row also shows no SaveAudio, since the comment is
    // someone else's; the item appears in the row for the member's own audio.
    playing.playingThis = true;
    auto noTypes = member;
    noTypes.reactionTypesKnown = false;

    struct Case {
        const char* name;
        Comment comment;
        CommentActionFacts facts;
        std::vector<A> items;
    };
    const std::vector<Case> cases{
        {"guest, text reply",
         byAuthor("x", false, true),
         guest,
         {A::Reply, A::ViewProfile, A::CopyText, A::Links, A::GoToReplied}},
        {"guest, audio", byAuthor("x", true), guest, {A::Reply, A::Play, A::ViewProfile}},
        {"member, someone's text",
         byAuthor("x"),
         member,
         {A::Reply, A::AudioReply, A::React, A::ViewProfile, A::CopyText, A::Links, A::Report}},
        {"member, own text",
         byAuthor("me"),
         member,
         {A::Reply, A::AudioReply, A::React, A::ViewProfile, A::CopyText, A::Links, A::Delete}},
        {"member, own audio",
         byAuthor("me", true),
         member,
         {A::Reply, A::AudioReply, A::Play, A::SaveAudio, A::React, A::ViewProfile, A::Delete}},
        {"member, someone's audio playing",
         byAuthor("x", true),
         playing,
         {A::Reply, A::AudioReply, A::Pause, A::React, A::ViewProfile, A::Report}},
        {"voxlet owner deletes any",
         byAuthor("x"),
         owner,
         {A::Reply, A::AudioReply, A::React, A::ViewProfile, A::CopyText, A::Links, A::Delete, A::Report}},
        {"moderator deletes any",
         byAuthor("x"),
         moderator,
         {A::Reply, A::AudioReply, A::React, A::ViewProfile, A::CopyText, A::Links, A::Delete, A::Report}},
        {"closed comments: no audio reply",
         byAuthor("x"),
         closed,
         {A::Reply, A::React, A::ViewProfile, A::CopyText, A::Links, A::Report}},
        {"recording: stop and post",
         byAuthor("x"),
         recording,
         {A::Reply, A::StopAndPost, A::React, A::ViewProfile, A::CopyText, A::Links, A::Report}},
        {"no reaction types: no react",
         byAuthor("x"),
         noTypes,
         {A::Reply, A::AudioReply, A::ViewProfile, A::CopyText, A::Links, A::Report}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commentActions(c.comment, c.facts), c.items);
    }
}

// A plain comparison would find the two empty ids equal and offer deletion. The empty member id
// has to be ruled out before either ground for deleting counts, as the second check shows:
// canModerate doesn't help either.
TEST(CommentActions, AnEmptyIdNeverDeletesEvenWhenTheAuthorIdIsEmpty) {
    CommentActionFacts facts{.signedIn = true, .me = "", .voxletAuthorId = ""};
    EXPECT_FALSE(canDeleteComment(byAuthor(""), facts));
    facts.canModerate = true;
    EXPECT_FALSE(canDeleteComment(byAuthor(""), facts));
}

TEST(CommentActions, TextOfACommentForCopying) {
    auto text = byAuthor("x");
    // The three escaped bytes are U+FFFC, the object replacement character. It is removed and the
    // ends are trimmed, but inner spaces are not merged, so the two spaces around it remain in "hi
    // there".
    text.content.text = "  hi \xEF\xBF\xBC there\n";
    EXPECT_EQ(commentText(text), "hi  there");
    // An audio comment gives a fixed phrase, while a text comment with no text gives an empty
    // string.
    EXPECT_EQ(commentText(byAuthor("x", true)), "Audio comment");
    EXPECT_EQ(commentText(byAuthor("x")), "");
}

TEST(VoxletMenu, MatrixOfSignInAuthorAndBubble) {
    sdk::models::Voxlet mine, theirs, theirsInBubble, mineInBubble;
    mine.author.id = "me";
    theirs.author.id = "other";
    theirsInBubble = theirs;
    // The braces fill the fields by position. The first string is the bubble's name, the one
    // removeQuestion puts into its sentence in the next test.
    theirsInBubble.bubble = sdk::models::VoxletBubble{"Walkers", "b1"};
    mineInBubble = mine;
    mineInBubble.bubble = theirsInBubble.bubble;
    // Two rows share this list: an author gets the same items whether or not they moderate the
    // bubble the voxlet is in, so RemoveFromBubble isn't offered on one's own voxlet.
    const std::vector<M> own{M::AddToPlaylist, M::Pin, M::SaveAudio, M::Edit, M::Delete};

    struct Case {
        const char* name;
        bool signedIn;
        std::string me;
        sdk::models::Voxlet voxlet;
        // The flag adds RemoveFromBubble only together with a bubble on someone else's voxlet. The
        // guest row sets it as well, with a matching author id, and still expects an empty menu,
        // so being signed in is a condition for everything else.
        bool moderator;
        std::vector<M> items;
    };
    const std::vector<Case> cases{
        {"guest", false, "me", mine, true, {}},
        {"author", true, "me", mine, false, own},
        {"author in a bubble they moderate", true, "me", mineInBubble, true, own},
        {"someone else's", true, "me", theirs, false, {M::AddToPlaylist, M::Report}},
        {"moderator, voxlet in the bubble",
         true,
         "me",
         theirsInBubble,
         true,
         {M::AddToPlaylist, M::RemoveFromBubble, M::Report}},
        {"moderator flag, voxlet in no bubble", true, "me", theirs, true, {M::AddToPlaylist, M::Report}},
        {"empty member id is never the author",
         true,
         "",
         [] {
             // Nothing is set, so the author id keeps its default while the member id is empty.
             // The row expects Report, and neither Edit nor Delete, so two empty ids must not
             // count as a match.
             sdk::models::Voxlet v;
             return v;
         }(),
         false,
         {M::AddToPlaylist, M::Report}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(voxletMenuItems(c.signedIn, c.me, c.voxlet, c.moderator), c.items);
    }
}

TEST(VoxletMenu, QuestionsAndThePinOutcome) {
    sdk::models::Voxlet v;
    // A title of spaces is trimmed to nothing, and the question keeps its empty pair of quotes
    // rather than using other words.
    v.title = "   ";
    EXPECT_EQ(deleteQuestion(v), "Delete \"\"? This can't be undone.");
    v.title = " Dawn ";
    // The title and the bubble's name are both trimmed before they go into the sentence; otherwise
    // the newline would end up in the middle of it.
    v.bubble = sdk::models::VoxletBubble{" Walkers\n", "b1"};
    EXPECT_EQ(removeQuestion(v),
              "Remove \"Dawn\" from Walkers? Its author isn't told, and this can't be undone.");
    EXPECT_EQ(pinOutcomeText(true), "Pinned to your profile");
    EXPECT_EQ(pinOutcomeText(false), "Unpinned from your profile");
}

// The label is made from the id, so an expected row text can be read off the id: "9" gives "R9".
// The description stays unset until a test fills it.
sdk::models::ReportReason reason(const std::string& id, bool active, std::vector<std::string> types) {
    sdk::models::ReportReason r;
    r.id = id;
    r.label = "R" + id;
    r.is_active = active;
    r.target_types = std::move(types);
    return r;
}

// For "comment", reason 2 is inactive, 3 differs in case, 5 has no types and 6 has another type,
// which leaves 1 and 4. Reason 4 lists the type twice but must appear once. The ids are compared
// in order, so the filter keeps the order of its input.
TEST(ReportReasons, FilteredByActiveAndExactType) {
    const std::vector<sdk::models::ReportReason> all{
        reason("1", true, {"voxlet", "comment"}),
        reason("2", false, {"comment"}),
        reason("3", true, {"Comment"}),
        reason("4", true, {"comment", "comment"}),
        reason("5", true, {}),
        reason("6", true, {"profile"}),
    };
    struct Case {
        const char* type;
        std::vector<std::string> ids;
    };
    for (const auto& c : std::vector<Case>{{"comment", {"1", "4"}}, {"voxlet", {"1"}}, {"bubble", {}}}) {
        SCOPED_TRACE(c.type);
        std::vector<std::string> got;
        for (const auto& r : reasonsFor(all, c.type))
            got.push_back(r.id);
        EXPECT_EQ(got, c.ids);
    }
    auto described = reason("9", true, {});
    EXPECT_EQ(reasonRowText(described), "R9");
    // A description that is present but empty counts as no description; otherwise the row would
    // end in a stray ". ".
    described.description = "";
    EXPECT_EQ(reasonRowText(described), "R9");
    described.description = "Insults";
    EXPECT_EQ(reasonRowText(described), "R9. Insults");
}

// The parse reads a number at the very start and ignores what follows, so "12abc" gives 12. A
// leading space or plus sign isn't skipped, and a lone minus is no number. Both ends of the 64-bit
// range are accepted, and one step beyond either gives no value rather than a clamped one.
TEST(ReportReasons, IdParse) {
    struct Case {
        std::string id;
        std::optional<std::int64_t> value;
    };
    const std::vector<Case> cases{
        {"42", 42},
        {"-3", -3},
        {"12abc", 12},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"+1", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(parseReasonId(c.id), c.value);
    }
}

sdk::models::Transcript transcript(const std::string& status) {
    sdk::models::Transcript t;
    t.status = status;
    return t;
}

TEST(TranscriptStates, WhatEachAnswerShows) {
    auto withWords = transcript("done");
    withWords.text = "plain";
    // The escaped bytes are U+FFFD, the replacement character. It is dropped together with the
    // surrounding line breaks and spaces, giving "Shown text". The result also shows that
    // text_display wins over text when both are set.
    withWords.text_display = "\n\xEF\xBF\xBD"
                             "Shown text \n";
    withWords.words = std::vector<sdk::models::TranscriptWord>{{0.5, "Shown"}};
    auto noWords = transcript("done");
    noWords.text = "only text";
    auto emptyWords = noWords;
    // A word list that is present but empty must act like a missing one: the text is shown, but it
    // isn't playable, as there are no times to start from.
    emptyWords.words = std::vector<sdk::models::TranscriptWord>{};
    auto lowSpeech = transcript("skipped");
    lowSpeech.skip_reason = "low_speech";
    auto otherSkip = transcript("skipped");
    otherSkip.skip_reason = "music";

    struct Case {
        const char* name;
        sdk::models::Transcript t;
        std::string text;
        bool playable;
        // True just for pending and processing, the two states that can still change. The other
        // rows are final, including the unknown status "Done", which differs from "done" only in
        // case.
        bool poll;
    };
    const std::vector<Case> cases{
        {"done, display text and words", withWords, "Shown text", true, false},
        {"done, plain text, no words", noWords, "only text", false, false},
        {"done, empty word list", emptyWords, "only text", false, false},
        {"done, no text at all", transcript("done"), "", false, false},
        {"pending", transcript("pending"), kTranscriptBeingMade, false, true},
        {"processing", transcript("processing"), kTranscriptBeingMade, false, true},
        {"skipped, low speech", lowSpeech, "No transcript: this voxlet has too little speech.", false, false},
        {"skipped, other reason", otherSkip, "No transcript for this voxlet.", false, false},
        {"skipped, no reason", transcript("skipped"), "No transcript for this voxlet.", false, false},
        {"failed", transcript("failed"), "The transcript couldn't be made.", false, false},
        {"unknown status", transcript("Done"), "This voxlet has no transcript.", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = transcriptDisplay(c.t);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.playable, c.playable);
        EXPECT_EQ(shown.poll, c.poll);
    }
}

// Something is spoken when the earlier status was pending or processing and the new one is an end
// state. An empty earlier status stands for no earlier answer, so a transcript that is already
// done when first seen stays silent, and so does a repeated "done".
TEST(TranscriptStates, SpokenOnlyWhenTheMakingEnds) {
    struct Case {
        const char* before;
        const char* after;
        std::optional<std::string> spoken;
    };
    const std::vector<Case> cases{
        {"", "done", std::nullopt},
        {"", "pending", std::nullopt},
        {"pending", "processing", std::nullopt},
        {"pending", "done", "Transcript ready"},
        {"processing", "failed", "Transcript unavailable"},
        {"pending", "skipped", "Transcript unavailable"},
        {"done", "done", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        EXPECT_EQ(transcriptAnnouncement(c.before, c.after), c.spoken);
    }
}

// The start is one second before the chosen word, but not below 0: 3.0 gives 2.0, 7.5 gives 6.5,
// and 0.4 gives 0.0. In "one two three" the third word begins at 8, yet caret 8 still picks "two";
// the caret must be past a word's first position to choose it. Caret 22 in the longer text is in
// the fifth word, which has no timing, so the last one serves.
TEST(TranscriptStates, PlayFromHereStart) {
    const std::vector<sdk::models::TranscriptWord> words{{0.4, "one"}, {3.0, "two"}, {7.5, "three"}};
    struct Case {
        const char* name;
        std::string text;
        // Counted in characters, not bytes. In the row with accented letters, character 5 is
        // inside "two", giving 2.0; byte 5 would be the space before it and would pick the first
        // word.
        std::size_t caret;
        std::optional<double> start;
    };
    const std::vector<Case> cases{
        {"caret at 0: first word, never below 0", "one two three", 0, 0.0},
        {"inside the second word", "one two three", 5, 2.0},
        {"just before a word: the one before", "one two three", 8, 2.0},
        {"at the end: the last word", "one two three", 13, 6.5},
        {"more words than timings: the last timing", "one two three four five", 22, 6.5},
        {"non-ASCII letters count as one character each", "\xC3\xA9t\xC3\xA9 two three", 5, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transcriptStart(words, c.text, c.caret), c.start);
    }
    // Without timings there is no start at all, which differs from a start of 0.0.
    EXPECT_EQ(transcriptStart({}, "one", 0), std::nullopt);
}

// With the flag false, a start of up to and including 5.0 seconds becomes 0.0, and 5.5 is kept.
// With the flag true even 4.0 is kept, so the caller must pass the right flag for an early start
// to be honoured.
TEST(TranscriptStates, AnotherVoxletNearItsStartPlaysFromWhereItIsAnnounced) {
    EXPECT_EQ(effectiveStart(4.0, false), 0.0);
    EXPECT_EQ(effectiveStart(5.0, false), 0.0);
    EXPECT_EQ(effectiveStart(5.5, false), 5.5);
    EXPECT_EQ(effectiveStart(4.0, true), 4.0);
}

TEST(EditBodies, WhatASaveSends) {
    using nlohmann::json;
    struct Case {
        const char* name;
        // The braces fill the form by position: title, whether visibility may be sent, visibility
        // index, explicit flag, AI flag. The last two are both bools, so swapping them would still
        // compile; the "private" row, with false then true, tells them apart.
        EditForm form;
        json body;
    };
    // Visibility is sent when the second field is true and the index is not -1. In a bubble index
    // 2 is ignored, and with -1 the key is left out, so the save doesn't overwrite a value the
    // form couldn't show. Otherwise the index becomes a name: 0 is public, 2 followers, 4 private.
    const std::vector<Case> cases{
        {"unchanged, outside bubbles",
         {"Dawn", true, 2, false, false},
         json{{"is_ai", false}, {"is_explicit", false}, {"title", "Dawn"}, {"visibility", "followers"}}},
        {"in a bubble: no visibility",
         {"Dawn", false, 2, true, true},
         json{{"is_ai", true}, {"is_explicit", true}, {"title", "Dawn"}}},
        {"unknown visibility left unchosen: kept",
         {"Dawn", true, -1, false, false},
         json{{"is_ai", false}, {"is_explicit", false}, {"title", "Dawn"}}},
        {"unknown visibility, public chosen",
         {"Dawn", true, 0, false, false},
         json{{"is_ai", false}, {"is_explicit", false}, {"title", "Dawn"}, {"visibility", "public"}}},
        {"private",
         {"T", true, 4, false, true},
         json{{"is_ai", true}, {"is_explicit", false}, {"title", "T"}, {"visibility", "private"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json(editBody(c.form)), c.body);
    }
    EXPECT_EQ(visibilityIndex("unlisted"), 3);
    // "everyone" gets index 0, the same as public, so the index alone can't tell a known value
    // from an unknown one. knownVisibility makes that distinction, and it is case-sensitive:
    // "Public" is unknown.
    EXPECT_EQ(visibilityIndex("everyone"), 0);
    EXPECT_EQ(knownVisibility("everyone"), std::nullopt);
    EXPECT_EQ(knownVisibility("Public"), std::nullopt);
}

} // namespace
} // namespace sonvela::ui
