/*
 * Checks the reaction and bookmark actions, from the requests and texts they are built from to
 * what the rest of the program notices of them. The plain tests compare built values; the fixture
 * tests set the HTTP answer first, then call react or toggleBookmark and wait for the effect. That
 * effect has three outlets: the announcer speaks, the caller's callback runs, and
 * context.voxletChanged carries a changed copy to other screens. A success uses all three, a
 * failure just the announcer, and a reply whose screen has closed just the signal.
 */
#include "ui/voxlets/voxlet_actions.h"

#include "sdk/requests/reaction_requests.h"

#include "build_settings.h"
#include "kit/replies.h"
#include "text/voxlet_text.h"
#include "voxlet_fixture.h"

#include <gtest/gtest.h>

namespace sonvela::test {
namespace {

namespace actions = ui::voxletActions;
using nlohmann::json;
using sdk::models::Voxlet;

// Sets the id, title and author; tests add whatever reaction or bookmark state they need.
Voxlet actionVoxlet(std::string id) {
    Voxlet v;
    v.public_id = std::move(id);
    v.title = "Walk";
    v.author.username = "ana";
    return v;
}

// Ids are percent-encoded as one path segment: "a b/c" becomes "a%20b%2Fc", so its slash cannot
// split the path, and "é" becomes its two UTF-8 bytes, "%C3%A9". The reaction type travels in the
// JSON body and stays raw, as "a&b" shows. Bookmark requests must have no body at all, which
// differs from an empty one.
TEST(VoxletActionRequests, MethodsPathsAndBodies) {
    struct Case {
        sdk::Request request;
        std::string method;
        std::string path;
        std::optional<json> body;
    };
    const std::vector<Case> cases = {
        {sdk::toggleReactionRequest("v1", "like"), "PUT", "/voxlets/v1/reaction",
         json{{"reaction_type", "like"}}},
        {sdk::toggleReactionRequest("a b/c", "a&b"), "PUT", "/voxlets/a%20b%2Fc/reaction",
         json{{"reaction_type", "a&b"}}},
        {sdk::bookmarkRequest("v1"), "POST", "/voxlets/v1/bookmark", std::nullopt},
        {sdk::removeBookmarkRequest("v1"), "DELETE", "/voxlets/v1/bookmark", std::nullopt},
        {sdk::removeBookmarkRequest("é"), "DELETE", "/voxlets/%C3%A9/bookmark", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.request.method, c.method);
        EXPECT_EQ(c.request.path, c.path);
        EXPECT_TRUE(c.request.query.empty());
        EXPECT_EQ(c.request.body, c.body);
        EXPECT_FALSE(c.request.refused);
    }
    // Encoding cannot help here: dots are left as they are in a path, and ".." as a segment means
    // the parent. Such an id is therefore marked as refused when the request is built.
    EXPECT_TRUE(sdk::bookmarkRequest("..").refused) << "an id never moves the request elsewhere";
}

// Unlike request paths, the link keeps spaces and slashes of the id as they are. The form with one
// argument takes its base from the build settings.
TEST(VoxletActionTexts, ShareLinksCarryTheIdUnencoded) {
    EXPECT_EQ(actions::shareLink("https://vx.example", "a b/c"), "https://vx.example/r/a b/c");
    EXPECT_EQ(actions::shareLink("abc"), std::string(build::kLinkBase) + "/r/abc");
}

TEST(VoxletActionTexts, BookmarkLabel) {
    Voxlet v = actionVoxlet("v");
    EXPECT_EQ(actions::bookmarkLabel(v), "Bookmark");
    v.is_bookmarked = true;
    EXPECT_EQ(actions::bookmarkLabel(v), "Remove bookmark");
}

TEST(VoxletActionTexts, ReactionItemTexts) {
    sdk::models::ReactionType like;
    like.name = "like";
    like.emoji = "👍";
    sdk::models::ReactionType amp;
    amp.name = "rock&roll";
    amp.emoji = "&";
    // A missing map and a map without the type are separate cases because the code meets them
    // differently, yet both must read as 0.
    struct Case {
        const char* name;
        sdk::models::ReactionType type;
        std::optional<std::map<std::string, double>> counts;
        std::optional<std::string> mine;
        std::string text;
    };
    // Counts arrive as doubles and are shown whole, halves going up: 2.5 gives 3 and 2.4 gives 2.
    // The "selected" ending needs the member's own reaction to equal this type, so "love" does not
    // mark "like".
    const std::vector<Case> cases = {
        {"no counts at all", like, std::nullopt, std::nullopt, "👍 like, 0"},
        {"the map lacks the type", like, std::map<std::string, double>{{"love", 3}}, std::nullopt,
         "👍 like, 0"},
        {"2.5 rounds up", like, std::map<std::string, double>{{"like", 2.5}}, std::nullopt, "👍 like, 3"},
        {"2.4 rounds down", like, std::map<std::string, double>{{"like", 2.4}}, std::nullopt, "👍 like, 2"},
        {"the member's own", like, std::map<std::string, double>{{"like", 1}}, "like", "👍 like, 1, selected"},
        {"another type is the member's", like, std::map<std::string, double>{{"like", 1}}, "love",
         "👍 like, 1"},
        {"ampersands", amp, std::nullopt, std::nullopt, "& rock&roll, 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Voxlet v = actionVoxlet("v");
        v.reaction_counts = c.counts;
        v.my_reaction_type_name = c.mine;
        EXPECT_EQ(actions::reactionItemText(c.type, v), c.text);
    }
    // Menus take a single ampersand as the mark of an access key, so each one is doubled.
    // reactionItemText leaves them single, which makes this a separate step for text that goes
    // into a menu.
    EXPECT_EQ(actions::menuLabel("& rock&roll, 0"), "&& rock&&roll, 0");
}

// Signs in before each test, since bookmarking while signed out stops before any request is sent.
class VoxletActionsTest : public VoxletFixture {
protected:
    void SetUp() override { signIn(); }

    kit::Replies replies; ///< the asking screen's
    std::vector<Voxlet> changes;
    // Declared after the vector it writes to, and so built later and destroyed earlier; the slot
    // cannot run on a vector that is gone.
    Connection changed = context.voxletChanged.connect([this](const Voxlet& v) { changes.push_back(v); });
};

// The last row separates two results: when the reply names no reaction, the speech falls back to
// the one asked for, "love", while the callback and the changed copy get no reaction.
TEST_F(VoxletActionsTest, ReactionRepliesAreSpokenAndHandedToTheCaller) {
    struct Case {
        const char* name;
        json data;
        std::string spoken;
        std::optional<std::string> reaction;
    };
    const std::vector<Case> cases = {
        {"removed", json{{"action", "removed"}}, "Reaction removed", std::nullopt},
        {"added", json{{"action", "added"}, {"reaction_type", "love"}}, "Reacted with love", "love"},
        {"any other action", json{{"action", ""}, {"reaction_type", "like"}}, "Reacted with like", "like"},
        {"no reaction named: the one asked for", json{{"action", "changed"}}, "Reacted with love",
         std::nullopt},
    };
    // The announcer and the list of changes outlive a round, so both are cleared first; otherwise
    // the waits below could be satisfied by the previous row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        announcer.spoken.clear();
        changes.clear();
        answer(200, json{{"success", true}, {"data", c.data}});
        // The copy starts with a reaction of its own and a count, so that removing or replacing it
        // has something to change.
        Voxlet v = actionVoxlet("v1");
        v.my_reaction_type_name = "like";
        v.reaction_counts = std::map<std::string, double>{{"like", 2}};
        std::vector<std::optional<std::string>> told;
        actions::react(context, v, "love", replies,
                       [&](const std::optional<std::string>& r) { told.push_back(r); });
        ASSERT_TRUE(until([&] { return !told.empty(); }));
        // Comparing the whole vector also proves that the callback ran exactly once.
        EXPECT_EQ(told, std::vector<std::optional<std::string>>{c.reaction});
        ASSERT_EQ(announcer.spoken.size(), 1u);
        EXPECT_EQ(announcer.spoken[0].text, c.spoken);
        EXPECT_EQ(announcer.spoken[0].mode, a11y::kQueue);
        // The other screens that list it hear the changed copy.
        ASSERT_TRUE(until([&] { return !changes.empty(); }));
        // The expected copy comes from the original through applyMyReaction, so this checks that
        // the signal carries that helper's result, not how the helper counts.
        Voxlet expected = v;
        format::applyMyReaction(expected, c.reaction);
        EXPECT_EQ(changes.back(), expected);
    }
    // Looks at the last row's request; every row asks for "love" on the same voxlet, whatever the
    // reply says.
    const auto sent = apiRequests().back();
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.url, "https://api.example.test/voxlets/v1/reaction");
    EXPECT_EQ(json::parse(sent.body), (json{{"reaction_type", "love"}}));
}

// The sentence is a fixed opening followed by the server's own message; its error code is not
// spoken. Failures interrupt speech in progress, whereas successful reactions queue behind it.
TEST_F(VoxletActionsTest, AFailedReactionSpeaksOneSentenceAndCallsNothing) {
    answer(500, json{{"error", {{"code", "BOOM"}, {"message", "The reactor melted"}}}});
    bool called = false;
    actions::react(context, actionVoxlet("v1"), "like", replies, [&](const auto&) { called = true; });
    ASSERT_TRUE(until([&] { return !announcer.spoken.empty(); }));
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{"Couldn't react: The reactor melted"});
    EXPECT_EQ(announcer.spoken[0].mode, a11y::kInterrupt);
    EXPECT_FALSE(called);
    EXPECT_TRUE(changes.empty());
}

// The copy's flag picks the request: false sends POST and ends as true, true sends DELETE and ends
// as false. Both replies carry the opposite is_bookmarked value, so code that read the state from
// the reply would fail here.
TEST_F(VoxletActionsTest, BookmarkTogglesByTheCopysState) {
    struct Case {
        bool bookmarked;
        std::string method;
        std::string spoken;
        json reply;
    };
    // The reply's fields are not compared with the request: the state asked for is what counts.
    const std::vector<Case> cases = {
        {false, "POST", "Bookmarked", json{{"is_bookmarked", false}, {"is_saved", false}, {"ok", true}}},
        {true, "DELETE", "Bookmark removed",
         json{{"is_bookmarked", true}, {"is_saved", false}, {"ok", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        announcer.spoken.clear();
        changes.clear();
        answer(200, json{{"success", true}, {"data", c.reply}});
        Voxlet v = actionVoxlet("v1");
        v.is_bookmarked = c.bookmarked;
        std::vector<bool> done;
        actions::toggleBookmark(context, v, replies, [&](bool state) { done.push_back(state); });
        ASSERT_TRUE(until([&] { return !done.empty(); }));
        // The callback gets the new state, not the old one: a copy that was not bookmarked yields
        // a single true.
        EXPECT_EQ(done, std::vector<bool>{!c.bookmarked});
        EXPECT_EQ(announcer.texts(), std::vector<std::string>{c.spoken});
        EXPECT_EQ(apiRequests().back().method, c.method);
        EXPECT_EQ(apiRequests().back().url, "https://api.example.test/voxlets/v1/bookmark");
        // Waited for separately, so the test does not depend on whether the callback or the signal
        // comes first.
        ASSERT_TRUE(until([&] { return !changes.empty(); }));
        EXPECT_EQ(changes.back().is_bookmarked, !c.bookmarked);
    }
}

// A 200 status is not enough for success: a body that is not JSON ends like an HTTP error, with
// one interrupting sentence and no callback.
TEST_F(VoxletActionsTest, BookmarkFailuresAndUnreadableRepliesLeaveTheCopyAlone) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string spoken;
    };
    const std::vector<Case> cases = {
        {"http error", 404, R"({"error":{"code":"NOT_FOUND","message":"Voxlet not found"}})",
         "Couldn't update the bookmark: Voxlet not found"},
        {"not json", 200, "<html>", "Couldn't update the bookmark: The server sent something unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        announcer.spoken.clear();
        // Sets the raw body, as one of the rows is deliberately not JSON.
        http.respond(c.status, c.body);
        bool called = false;
        actions::toggleBookmark(context, actionVoxlet("v1"), replies, [&](bool) { called = true; });
        ASSERT_TRUE(until([&] { return !announcer.spoken.empty(); }));
        EXPECT_EQ(announcer.texts(), std::vector<std::string>{c.spoken});
        EXPECT_EQ(announcer.spoken[0].mode, a11y::kInterrupt);
        EXPECT_FALSE(called);
    }
    // The list is not cleared in the loop, so this one check covers both rows.
    EXPECT_TRUE(changes.empty());
}

TEST_F(VoxletActionsTest, SignedOutBookmarkingSendsNothing) {
    auth->signOut();
    bool called = false;
    actions::toggleBookmark(context, actionVoxlet("v1"), replies, [&](bool) { called = true; });
    // Checked without waiting: the refusal is spoken before toggleBookmark returns.
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{"Sign in to bookmark voxlets"});
    EXPECT_EQ(announcer.spoken[0].mode, a11y::kInterrupt);
    // Runs whatever is still queued, so that a request or callback posted for later would show up
    // in the checks below.
    ui.drain();
    EXPECT_TRUE(apiRequests().empty());
    EXPECT_FALSE(called);
}

// Covers both orders: the reaction's replies are dropped after the action has begun, the
// bookmark's before it is even called. In either case the signal is the one effect left to wait
// for.
TEST_F(VoxletActionsTest, AReplyAfterTheScreenClosedIsNotSpokenButStillToldToTheOtherScreens) {
    answer(200, json{{"success", true}, {"data", {{"action", "added"}, {"reaction_type", "like"}}}});
    kit::Replies screen;
    bool called = false;
    actions::react(context, actionVoxlet("v1"), "like", screen, [&](const auto&) { called = true; });
    screen.drop();
    ASSERT_TRUE(until([&] { return !changes.empty(); }));
    EXPECT_EQ(changes[0].my_reaction_type_name, "like");
    // The copy had no counts and no reaction of its own, so adding "like" creates the map with a
    // count of 1.
    EXPECT_EQ(changes[0].reaction_counts, (std::map<std::string, double>{{"like", 1}}));
    EXPECT_FALSE(called);
    EXPECT_TRUE(announcer.spoken.empty());

    answer(200,
           json{{"success", true}, {"data", {{"is_bookmarked", true}, {"is_saved", false}, {"ok", true}}}});
    kit::Replies other;
    other.drop();
    actions::toggleBookmark(context, actionVoxlet("v2"), other, [&](bool) { called = true; });
    // The first change is still in the list, so the bookmark's is the second one, at index 1.
    ASSERT_TRUE(until([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes[1].public_id, "v2");
    EXPECT_TRUE(changes[1].is_bookmarked);
    EXPECT_FALSE(called);
    EXPECT_TRUE(announcer.spoken.empty());
}

} // namespace
} // namespace sonvela::test
