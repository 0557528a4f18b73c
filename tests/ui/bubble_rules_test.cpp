// What the bubble page shows for each standing, how browse pages join, the failure sentences and the
// invitations' summary.

#include "ui/bubbles/bubble_rules.h"

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

using sdk::models::Bubble;

// Tests the plain functions behind the bubble screens, with no window and no service: which
// controls and notice a standing gives, how a page of results is merged into the rows, and which
// sentence a failure or a round of invitations produces. Most tests are tables of input and exact
// expected text, so changing a sentence in the rules means changing it here too. This helper
// builds the bubble for the page-state cases; an empty role and status stand for someone with no
// tie to the bubble.
Bubble bubble(const char* visibility, std::optional<std::string> role, std::optional<std::string> status,
              bool owner = false) {
    Bubble b;
    b.public_id = "bb";
    b.name = " Walks ";
    b.visibility = visibility;
    b.my_role = std::move(role);
    b.my_status = std::move(status);
    b.is_owner = owner;
    return b;
}

TEST(BubblePage, ControlsAndNoticeFollowTheMembersStanding) {
    struct Case {
        const char* name;
        Bubble bubble;
        bool signedIn;
        // Affects the members label alone in these rows: 0 gives "Members", 1 gives "Members, 1
        // join request" and 3 gives "Members, 3 join requests".
        std::int64_t pending;
        BubblePageState expected;
    };
    // Ends the lock notice for people who aren't signed in. The signed-in stranger of the approval
    // bubble expects the same notice without it.
    const std::string guestTail = " Sign in to join this bubble. Use File, Sign in.";
    // Expected states name just the fields that matter; those left out keep their defaults, and
    // the names must follow the order in which the struct declares them. Read across, the rows
    // show the rules: the private bubbles offer no link to copy, the owners get neither a
    // membership button nor a report, decline belongs to the invited person, and the public feed
    // shows even to someone banned.
    const std::vector<Case> cases{
        {"guest of a public bubble",
         bubble("public", {}, {}),
         false,
         0,
         {.membershipLabel = "Join", .membersLabel = "Members", .copyLink = true, .showFeed = true}},
        {"guest of an approval bubble",
         bubble("approval", {}, {}),
         false,
         0,
         {.membershipLabel = "Request to join",
          .membersLabel = "Members",
          .copyLink = true,
          .lock =
              "Request to join to see posts. Posts in this bubble are visible to members only." + guestTail}},
        {"guest of a private bubble",
         bubble("private", {}, {}),
         false,
         0,
         {.membershipLabel = "Join",
          .membersLabel = "Members",
          .lock = "This bubble is invite only. Posts are visible to members only." + guestTail}},
        {"signed-in stranger of an approval bubble",
         bubble("approval", {}, {}),
         true,
         0,
         {.membership = true,
          .membershipLabel = "Request to join",
          .membersLabel = "Members",
          .copyLink = true,
          .report = true,
          .lock = "Request to join to see posts. Posts in this bubble are visible to members only."}},
        {"owner of a public bubble with three requests",
         bubble("public", "owner", "active", true),
         true,
         3,
         {.post = true,
          .members = true,
          .membersLabel = "Members, 3 join requests",
          .edit = true,
          .copyLink = true,
          .notify = true,
          .showFeed = true}},
        {"owner of a private bubble",
         bubble("private", "owner", "active", true),
         true,
         1,
         {.post = true,
          .members = true,
          .membersLabel = "Members, 1 join request",
          .invite = true,
          .edit = true,
          .notify = true,
          .showFeed = true}},
        {"invited to an approval bubble",
         bubble("approval", {}, "invited"),
         true,
         0,
         {.membership = true,
          .membershipLabel = "Join",
          .decline = true,
          .membersLabel = "Members",
          .copyLink = true,
          .report = true,
          .lock = "You're invited to this bubble. Join to see posts."}},
        {"pending in an approval bubble",
         bubble("approval", {}, "pending"),
         true,
         0,
         {.membership = true,
          .membershipLabel = "Cancel request",
          .membersLabel = "Members",
          .copyLink = true,
          .report = true,
          .lock = "Your request is pending approval. You'll see posts here once a moderator approves your "
                  "request."}},
        {"banned from a public bubble",
         bubble("public", {}, "banned"),
         true,
         0,
         {.membership = true,
          .membershipLabel = "Join",
          .membersLabel = "Members",
          .copyLink = true,
          .report = true,
          .showFeed = true}},
        {"muted member of a private bubble",
         bubble("private", {}, "muted"),
         true,
         0,
         {.membership = true,
          .membershipLabel = "Leave bubble",
          .members = true,
          .membersLabel = "Members",
          .report = true,
          .notify = true,
          .showFeed = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fields are compared one by one so that a failure names the control that is wrong.
        // notifyChecked isn't among them; the next test covers it.
        const auto got = bubblePageState(c.bubble, c.signedIn, c.pending);
        EXPECT_EQ(got.membership, c.expected.membership);
        EXPECT_EQ(got.membershipLabel, c.expected.membershipLabel);
        EXPECT_EQ(got.decline, c.expected.decline);
        EXPECT_EQ(got.post, c.expected.post);
        EXPECT_EQ(got.members, c.expected.members);
        EXPECT_EQ(got.membersLabel, c.expected.membersLabel);
        EXPECT_EQ(got.invite, c.expected.invite);
        EXPECT_EQ(got.edit, c.expected.edit);
        EXPECT_EQ(got.copyLink, c.expected.copyLink);
        EXPECT_EQ(got.report, c.expected.report);
        EXPECT_EQ(got.notify, c.expected.notify);
        EXPECT_EQ(got.lock, c.expected.lock);
        EXPECT_EQ(got.showFeed, c.expected.showFeed);
    }
}

TEST(BubblePage, NotifyBoxFollowsTheStoredChoice) {
    // An active member, and the helper leaves notify_new_posts untouched, so the first check
    // covers a bubble's initial value and the second a stored yes.
    auto b = bubble("public", "member", "active");
    EXPECT_FALSE(bubblePageState(b, true, 0).notifyChecked);
    b.notify_new_posts = true;
    EXPECT_TRUE(bubblePageState(b, true, 0).notifyChecked);
}

// Sets nothing but the id, which is what tells bubbles apart when pages are merged.
Bubble named(const char* id) {
    Bubble b;
    b.public_id = id;
    return b;
}

TEST(BrowsePages, ALaterPageAddsOnlyBubblesNotListedYet) {
    std::vector<Bubble> rows;
    // The result counts the rows added, not the bubbles received: three come in, the second "a" is
    // a repeat within the same page, and 2 are kept.
    EXPECT_EQ(takeBubblePage(rows, {named("a"), named("b"), named("a")}, true), 2u);
    // Popularity moved between requests: "b" comes again on the next page.
    EXPECT_EQ(takeBubblePage(rows, {named("b"), named("c")}, false), 1u);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].public_id, "c");
    // Zero is a valid answer for a page made up of repeats, and the rows stay as they were.
    EXPECT_EQ(takeBubblePage(rows, {named("c")}, false), 0u);
    EXPECT_EQ(takeBubblePage(rows, {named("c")}, true), 1u) << "a first page replaces the rows";
    EXPECT_EQ(rows.size(), 1u);
}

TEST(BrowsePages, StatusAndAnnouncements) {
    // The flag says whether another page exists and adds "more available"; the number is what is
    // listed so far.
    EXPECT_EQ(browseStatus(25, true), "25 bubbles, more available");
    EXPECT_EQ(browseStatus(35, false), "35 bubbles");
    EXPECT_EQ(browseStatus(1, false), "1 bubble");
    EXPECT_EQ(browseStatus(0, false), "No bubbles to show yet.");
    EXPECT_EQ(moreBubblesText(0), "No more bubbles");
    EXPECT_EQ(moreBubblesText(1), "1 more bubble");
    EXPECT_EQ(moreBubblesText(10), "10 more bubbles");
    EXPECT_EQ(myBubblesStatus(1), "1 bubble");
    // Compares just the start of the sentence, since rfind with position 0 can match nowhere else.
    // The words after it are free to change.
    EXPECT_EQ(myBubblesStatus(0).rfind("You're not in any bubbles yet.", 0), 0u);
}

TEST(BubbleFailures, SentencesByStatus) {
    // Passed in by the caller, so the function itself needn't know which action failed.
    const std::string fallback = "Failed to join this bubble. Please try again.";
    struct Case {
        int status;
        const char* message;
        const char* expected;
    };
    // The status decides whose words are used. A 404 gets a fixed sentence whatever the service
    // said, 403 and 409 repeat the service's message, and 400 with an empty message, 500 and 0 use
    // the fallback. For 500 and 0 that holds even though a message came along.
    for (const auto& c :
         std::vector<Case>{{404, "Bubble not found", "This bubble is no longer available."},
                           {403, "You're banned from this bubble.", "You're banned from this bubble."},
                           {409, "Already a member", "Already a member"},
                           {400, "", "Failed to join this bubble. Please try again."},
                           {500, "Server error", "Failed to join this bubble. Please try again."},
                           {0, "You're offline", "Failed to join this bubble. Please try again."}}) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(bubbleActionError(c.status, c.message, fallback), c.expected);
    }
    // Saving follows other rules than joining: a 400 passes the service's message on when there is
    // one, and a 403 falls back even with a message, where bubbleActionError would have repeated
    // it.
    EXPECT_EQ(bubbleSaveError(400, "Name too long", "Failed"), "Name too long");
    EXPECT_EQ(bubbleSaveError(400, "", "Failed"), "Failed");
    EXPECT_EQ(bubbleSaveError(403, "Nope", "Failed"), "Failed");
}

TEST(BubbleForm, StoredVisibilityChoosesTheRow) {
    EXPECT_EQ(bubbleVisibilityIndex("public"), 0);
    EXPECT_EQ(bubbleVisibilityIndex("approval"), 1);
    EXPECT_EQ(bubbleVisibilityIndex("private"), 2);
    // An unknown value picks the first row, the same as "public", so the form still has a valid
    // selection.
    EXPECT_EQ(bubbleVisibilityIndex("secret"), 0);
}

TEST(Invitations, SummaryNamesOnePersonCountsSeveralAndAddsEachRefusal) {
    struct Case {
        const char* name;
        std::vector<std::string> invited;
        std::vector<std::string> failures;
        // The text and a flag that is true in the rows with at least one refusal, even when
        // someone else was invited.
        InviteSummary expected;
    };
    // One success is named, while three become "Invited 3 people". Refusals follow, joined by ". "
    // with no stop added at the end: refusals ending in "x" and "y" give "…x. …y".
    const std::vector<Case> cases{
        {"one", {"Mina Castellanos"}, {}, {"Invited Mina Castellanos", false}},
        {"three", {"A", "B", "C"}, {}, {"Invited 3 people", false}},
        {"a success with a refusal",
         {"Mina"},
         {"Couldn't invite Theo: They're already a member."},
         {"Invited Mina. Couldn't invite Theo: They're already a member.", true}},
        {"all refused",
         {},
         {"Couldn't invite A: x", "Couldn't invite B: y"},
         {"Couldn't invite A: x. Couldn't invite B: y", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inviteSummary(c.invited, c.failures), c.expected);
    }
}

} // namespace
} // namespace sonvela::ui
