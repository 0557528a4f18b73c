/*
 * These tests pin the exact wording for people (names, follow states, counts, the profile text,
 * comment notification state) and for notifications (actor names, sentences, row labels), along
 * with the small text helpers beneath them. Most of them build a model, change one field at a time
 * and compare the whole string, so a later expectation depends on what earlier lines left in the
 * model. The times compared against are passed in as fixed values, which keeps phrases such as "2
 * days ago" stable. Both suites are parameterised, and the expected English is the same for every
 * parameter.
 */
#include "text/length_limits.h"
#include "text/notification_text.h"
#include "text/people_text.h"
#include "text/readable_speech.h"
#include "text_fixture.h"

namespace sonvela::format {
namespace {

using sdk::models::Bubble;
using sdk::models::CommentSubscription;
using sdk::models::FollowListEntry;
using sdk::models::FollowRequestEntry;
using sdk::models::Notification;
using sdk::models::Profile;
using sdk::models::ProfileDetail;
using sdk::models::RelationshipStatus;
using sdk::models::Voxlet;
using test::local;
using test::utc;

class PeopleText : public test::TextTest {};
SONVELA_TEXT_LOCALES(PeopleText);

TEST_P(PeopleText, Names) {
    // A missing name and a blank one count alike: both give the handle with its @. A usable name
    // is trimmed, so " Night Owl " loses its outer blanks only.
    EXPECT_EQ(nameOrHandle(std::nullopt, "nightowl"), "@nightowl");
    EXPECT_EQ(nameOrHandle(std::string("   "), "nightowl"), "@nightowl");
    EXPECT_EQ(nameOrHandle(std::string(" Night Owl "), "nightowl"), "Night Owl");
    // With no usable name the handle stands alone; it is not repeated as "@nightowl, @nightowl".
    EXPECT_EQ(nameWithHandle(std::string("  "), "nightowl"), "@nightowl");
    EXPECT_EQ(nameWithHandle(std::string("Night Owl"), "nightowl"), "Night Owl, @nightowl");
}

TEST_P(PeopleText, FollowStatusAndButton) {
    FollowListEntry e;
    EXPECT_EQ(followStatusOf(e), "none");
    e.follow_status = "pending";
    EXPECT_EQ(followStatusOf(e), "pending");
    // The pending text is still set here, so this shows that is_following wins over follow_status.
    e.is_following = true;
    EXPECT_EQ(followStatusOf(e), "following");
    e.is_following = false;
    // The status text is matched with its case: "Pending" is not "pending" and counts as no
    // relation.
    e.follow_status = "Pending";
    EXPECT_EQ(followStatusOf(e), "none");

    // The overload for an optional relationship treats an absent one as "none", then follows the
    // same precedence as the list entry.
    std::optional<RelationshipStatus> rel;
    EXPECT_EQ(followStatusOf(rel), "none");
    rel.emplace();
    rel->follow_status = "pending";
    EXPECT_EQ(followStatusOf(rel), "pending");
    rel->is_following = true;
    EXPECT_EQ(followStatusOf(rel), "following");

    // The flag turns "Follow" into "Request to follow" when there is no relation yet. It is set
    // here too, yet someone already followed still gets "Unfollow".
    EXPECT_EQ(followButtonLabel("following", true), "Unfollow");
    EXPECT_EQ(followButtonLabel("pending", false), "Cancel follow request");
    EXPECT_EQ(followButtonLabel("none", true), "Request to follow");
    EXPECT_EQ(followButtonLabel("none", false), "Follow");
    // An empty status is handled like "none", so the button has a label even then.
    EXPECT_EQ(followButtonLabel("", false), "Follow");
}

TEST_P(PeopleText, ListRows) {
    FollowListEntry e;
    e.username = "nightowl";
    e.full_name = "  ";
    e.is_following = true;
    // The second argument marks the row as the member's own. It replaces the follow state, which
    // is why "Following" is absent although is_following is true.
    EXPECT_EQ(followListRow(e, true), "nightowl, you");
    EXPECT_EQ(followListRow(e, false), "nightowl, Following");
    e.is_following = false;
    e.follow_status = "pending";
    e.full_name = " Night Owl ";
    EXPECT_EQ(followListRow(e, false), "Night Owl, Requested");
    // With is_following false and no status left, the row says so in words. Compare the next step,
    // where the field is unset.
    e.follow_status.reset();
    EXPECT_EQ(followListRow(e, false), "Night Owl, Not following");
    // is_following has three states: true, false and unknown. Unknown adds nothing to the row,
    // because "Not following" would claim something the data does not say.
    e.is_following.reset();
    EXPECT_EQ(followListRow(e, false), "Night Owl");

    FollowRequestEntry r;
    r.username = "nightowl";
    r.full_name = "Night Owl";
    // Exactly 48 hours before the time passed in below, hence "2 days ago".
    r.requested_at = "2024-05-30T12:00:00Z";
    EXPECT_EQ(followRequestRow(r, utc(2024, 6, 1, 12)), "Night Owl, @nightowl, asked 2 days ago");
    // Without a readable time the whole "asked" part goes, comma included.
    r.requested_at = "";
    EXPECT_EQ(followRequestRow(r, utc(2024, 6, 1, 12)), "Night Owl, @nightowl");
}

TEST_P(PeopleText, CountLines) {
    EXPECT_EQ(followCountText(true, 1), "Following 1 person");
    EXPECT_EQ(followCountText(true, 12), "Following 12 people");
    EXPECT_EQ(followCountText(true, 0), "Not following anyone");
    // Only exactly 1 takes the singular and 0 has a sentence of its own. A negative count is
    // printed as it is, with the plural.
    EXPECT_EQ(followCountText(true, -3), "Following -3 people");
    EXPECT_EQ(followCountText(false, 1), "1 follower");
    EXPECT_EQ(followCountText(false, 12), "12 followers");
    EXPECT_EQ(followCountText(false, 0), "No followers yet");
    EXPECT_EQ(followCountText(false, -1), "-1 followers");
    EXPECT_EQ(followingCount(3), "3 following");
    EXPECT_EQ(followRequestsCount(3), "3 follow requests");
    EXPECT_EQ(followRequestsCount(1), "1 follow request");
    // The empty case carries a hint, so it reads as a complete message and not just a number.
    EXPECT_EQ(followRequestsCount(0), "No follow requests. People who ask to follow you appear here.");
    EXPECT_EQ(morePeople(0), "No more people");
    EXPECT_EQ(morePeople(1), "1 more person");
    EXPECT_EQ(morePeople(25), "25 more people");
    EXPECT_EQ(morePeople(-2), "-2 more people");
}

TEST_P(PeopleText, ProfileSummary) {
    ProfileDetail p;
    p.username = "nightowl";
    // This text is no time, so no "Joined" line may appear in the two summaries that follow.
    p.created_at = "unknown";
    ProfileSummaryContext ctx;
    ctx.now = utc(2024, 6, 1);
    EXPECT_EQ(profileSummary(p, ctx), "@nightowl");
    // The bio is trimmed and set off by an empty line, while the other parts are separated by a
    // single line break.
    p.bio = "  Night walks.  ";
    EXPECT_EQ(profileSummary(p, ctx), "@nightowl\n\nNight walks.");

    p.full_name = "Night Owl";
    p.pronouns = " she/her";
    p.website = "https://owl.example";
    p.created_at = "2024-03-03T00:00:00Z";
    ctx.isMe = true;
    // The second note is empty and must leave no blank line in the summary.
    ctx.notes = {"Your photo wasn't approved", ""};
    // Followers come first in the pair and following second: {12, 3} reads "12 followers, 3
    // following".
    ctx.counts = std::pair<std::int64_t, std::int64_t>{12, 3};
    ctx.relationship = RelationshipStatus{};
    ctx.relationship->is_blocked = true;
    // This is true as well, but the expected text has no "You follow them": showFollowState has
    // not been switched on yet.
    ctx.relationship->is_following = true;
    ctx.relationship->is_followed_by = true;
    EXPECT_EQ(profileSummary(p, ctx),
              "Night Owl, @nightowl (you)\nYour photo wasn't approved\nPronouns:  she/her\n"
              "12 followers, 3 following\nYou've blocked this person\nFollows you\n"
              "Joined 3 months ago\nWebsite: https://owl.example\n\nNight walks.");
    // The context and the profile are reused, so each part that should vanish from the next text
    // has to be cleared one by one. Anything left set would show up in the exact comparison.
    ctx.showFollowState = true;
    ctx.relationship->is_blocked = false;
    ctx.relationship->is_followed_by = false;
    ctx.isMe = false;
    ctx.notes.clear();
    ctx.counts.reset();
    p.bio.reset();
    // Website and pronouns are emptied while the bio is reset; an empty string drops its line just
    // as an absent value does.
    p.website = "";
    p.pronouns = "";
    EXPECT_EQ(profileSummary(p, ctx), "Night Owl, @nightowl\nYou follow them\nJoined 3 months ago");
    // This must go to false first, since following takes precedence over a pending request.
    ctx.relationship->is_following = false;
    ctx.relationship->follow_status = "pending";
    EXPECT_EQ(profileSummary(p, ctx),
              "Night Owl, @nightowl\nYou've asked to follow them\nJoined 3 months ago");
}

TEST_P(PeopleText, CommentNotificationState) {
    // The fixture's local time is two hours ahead of UTC on this date, as 07:00Z being 09:00
    // shows. So now is 16:00 UTC, and the snooze below ends on the next local day.
    const TimePoint now = local(2024, 6, 1, 18);
    std::optional<CommentSubscription> sub;
    // No subscription at all means off; an existing one with nothing set means on.
    EXPECT_EQ(commentNotificationsState(sub, now), 0);
    EXPECT_EQ(commentNotificationsText(sub, now), "off");
    sub.emplace();
    EXPECT_EQ(commentNotificationsText(sub, now), "on");
    sub->muted = true;
    EXPECT_EQ(commentNotificationsText(sub, now), "muted");
    // Muted together with an end still ahead turns plain muting into a snooze, state 2.
    sub->muted_until = "2024-06-02T07:00:00Z"; // 09:00 local
    EXPECT_EQ(commentNotificationsState(sub, now), 2);
    EXPECT_EQ(commentNotificationsText(sub, now), "snoozed until tomorrow at 09:00");
    EXPECT_EQ(snoozeEnd(sub, now), utc(2024, 6, 2, 7));
    // 10:00Z is 12:00 local, six hours before now. The end has passed but muted is still true, so
    // the text goes back to "muted" and not to "on".
    sub->muted_until = "2024-06-01T10:00:00Z"; // already over
    EXPECT_EQ(commentNotificationsText(sub, now), "muted");
    sub->muted = false;
    EXPECT_EQ(commentNotificationsText(sub, now), "on");
    sub->muted_until = "garbage";
    // Text that is no time gives an empty result, not an error.
    EXPECT_FALSE(snoozeEnd(sub, now));

    std::string text;
    // An empty line adds neither text nor a break, and the break goes only between lines. Callers
    // can therefore append optional parts without checking them, and "a", "", "b" becomes "a\nb".
    appendLine(text, "");
    EXPECT_EQ(text, "");
    appendLine(text, "a");
    appendLine(text, "");
    appendLine(text, "b");
    EXPECT_EQ(text, "a\nb");
}

class NotificationText : public test::TextTest {};
SONVELA_TEXT_LOCALES(NotificationText);

// Builds a profile with just the fields these tests read. The id stays empty unless given, so only
// authors created with an id can be matched to the member's own.
Profile profile(const char* username, std::optional<std::string> fullName = std::nullopt,
                const char* id = "") {
    Profile p;
    p.username = username;
    p.full_name = std::move(fullName);
    p.id = id;
    return p;
}

TEST_P(NotificationText, ActorNames) {
    EXPECT_EQ(actorName(profile("owl", std::string(" Night Owl "))), "Night Owl");
    // The username is trimmed as well when it stands in for an empty or blank full name.
    EXPECT_EQ(actorName(profile(" owl ", std::string(""))), "owl");
    EXPECT_EQ(actorName(profile(" owl ", std::string("   "))), "owl");
    // With neither name left, the sentence still needs a subject.
    EXPECT_EQ(actorName(profile("")), "Someone");

    Notification n;
    // No actors gives the same neutral subject. Two are both named, while four become the first
    // name and a count of the rest: 4 - 1 = 3 others.
    EXPECT_EQ(actorsText(n), "Someone");
    n.actors = {profile("a")};
    EXPECT_EQ(actorsText(n), "a");
    n.actors.push_back(profile("b"));
    EXPECT_EQ(actorsText(n), "a and b");
    n.actors.push_back(profile("c"));
    n.actors.push_back(profile("d"));
    EXPECT_EQ(actorsText(n), "a and 3 others");
}

TEST_P(NotificationText, Sentences) {
    Voxlet own;
    // The id "u1" equals the own id passed to notificationText in the loop below; that match is
    // what turns "Red Fox's voxlet" into "your voxlet".
    own.author = profile("me", std::nullopt, "u1");
    own.title = "  Morning ";
    Voxlet theirs;
    theirs.author = profile("redfox", std::string("Red Fox"), "u2");
    theirs.title = "Walk";
    Voxlet anonymous;
    // A blank title and an author without a name: neither can be quoted, so the sentence falls
    // back to "a voxlet".
    anonymous.title = " ";
    Bubble jazz;
    jazz.name = " Jazz ";
    Bubble unnamed;

    struct Case {
        const char* type;
        std::vector<Profile> actors;
        std::optional<Voxlet> voxlet;
        std::optional<Bubble> bubble;
        const char* text;
    };
    const std::vector<Profile> one = {profile("owl")};
    // Each row gives the type, the actors, the optional targets and the full sentence. Approvals
    // without an actor switch to a form that needs no subject, such as "Your follow request was
    // accepted". A missing or unnamed bubble becomes "a bubble". A type that is not recognised is
    // printed as it came, after the actors: "owl Game_Turn".
    const Case cases[] = {
        {"new_follower", {}, {}, {}, "Someone followed you"},
        {"new_follower", one, {}, {}, "owl followed you"},
        {"voxlet_comment", one, {}, {}, "owl commented on a voxlet"},
        {"voxlet_comment", one, own, {}, "owl commented on your voxlet \"Morning\""},
        {"voxlet_comment", one, theirs, {}, "owl commented on Red Fox's voxlet \"Walk\""},
        {"voxlet_comment", one, anonymous, {}, "owl commented on a voxlet"},
        {"voxlet_mention", one, theirs, {}, "owl mentioned you in a voxlet"},
        {"voxlet_reaction", one, theirs, {}, "owl reacted to your voxlet"},
        {"comment_reaction",
         {profile("a"), profile("b"), profile("c"), profile("d")},
         {},
         {},
         "a and 3 others reacted to your comment"},
        {"comment_reaction", {profile("a"), profile("b")}, {}, {}, "a and b reacted to your comment"},
        {"comment_reply", one, {}, {}, "owl replied to your comment"},
        {"message_reply", one, {}, {}, "owl replied to your message"},
        {"bubble_join_request", one, {}, jazz, "owl asked to join Jazz"},
        {"bubble_request_approved", {}, {}, jazz, "Your request to join Jazz was approved"},
        {"bubble_request_approved", one, {}, unnamed, "owl approved your request to join a bubble"},
        {"bubble_invite", one, {}, {}, "owl invited you to a bubble"},
        {"bubble_new_post", one, {}, jazz, "owl posted in Jazz"},
        {"follow_request_received", one, {}, {}, "owl requested to follow you"},
        {"follow_request_approved", {}, {}, {}, "Your follow request was accepted"},
        {"follow_request_approved", one, {}, {}, "owl accepted your follow request"},
        {"Game_Turn", one, {}, {}, "owl Game_Turn"},
        {"", one, {}, {}, "owl "},
    };
    for (const auto& c : cases) {
        Notification n;
        n.type = c.type;
        n.actors = c.actors;
        n.target_entities.voxlet = c.voxlet;
        n.target_entities.bubble = c.bubble;
        // The type is added to the failure message, since the compared sentence alone may not tell
        // which row failed.
        EXPECT_EQ(notificationText(n, "u1"), c.text) << c.type;
    }
    // Without a known own id the member's voxlet is named like anyone's.
    Notification n;
    // The author is now named by username, which here is "me", and this gives the odd-looking
    // "me's".
    n.type = "voxlet_comment";
    n.actors = one;
    n.target_entities.voxlet = own;
    EXPECT_EQ(notificationText(n, ""), "owl commented on me's voxlet \"Morning\"");

    // What the service names inside the sentence is cut where it is long; the sentence stays whole.
    const std::string longName(5000, 'o');
    // Name and title are far longer than a sentence should carry. The expected text is built with
    // the same helpers, so the test checks that each part is cut separately and the closing quote
    // survives, without fixing the limits here.
    const std::string longTitle(5000, 't');
    n.actors = {profile("owl", longName)};
    n.target_entities.voxlet->title = longTitle;
    EXPECT_EQ(notificationText(n, "u1"), shownText(longName, kShownNameLimit) +
                                             " commented on your voxlet \"" + readableSpeech(longTitle) +
                                             "\"");
}

TEST_P(NotificationText, RowLabel) {
    Notification n;
    n.type = "new_follower";
    n.actors = {profile("owl")};
    n.updated_at = "2024-06-01T11:00:00Z";
    const TimePoint now = utc(2024, 6, 1, 12);
    // "Unread, " depends on read_at being unset. The hour is counted from updated_at, 11:00 to
    // 12:00.
    EXPECT_EQ(notificationRowLabel(n, "", now), "Unread, owl followed you - about 1 hour ago");
    n.read_at = "2024-06-01T11:30:00Z";
    EXPECT_EQ(notificationRowLabel(n, "", now), "owl followed you - about 1 hour ago");
    // An empty time leaves the separator in place with nothing after it.
    n.updated_at = "";
    EXPECT_EQ(notificationRowLabel(n, "", now), "owl followed you - ");
}

TEST_P(NotificationText, TrimWhitespaceAndWordIndex) {
    EXPECT_EQ(trimWhitespace(" \t a b \r\n"), "a b");
    EXPECT_EQ(trimWhitespace(" \n "), "");
    // These bytes are one non-ASCII character, and trimWhitespace keeps it: it takes off blanks,
    // tabs and line breaks.
    EXPECT_EQ(trimWhitespace("\xEF\xBF\xBC"), "\xEF\xBF\xBC");

    struct Case {
        const char* text;
        std::size_t position, index;
    };
    // Positions count characters, not bytes, and a word counts once the position is past its first
    // character. In "hello world" the w is at 6, so 6 still gives word 0 and 7 gives word 1. In
    // the accented rows the b is character 4 but byte 6, and 5 already selects it. A position
    // beyond the end gives the last word, empty text gives 0, and a no-break space does not
    // separate words.
    const Case cases[] = {
        {"hello world", 6, 0},
        {"hello world", 7, 1},
        {"  hello", 1, 0},
        {"hello world", 0, 0},
        {"", 5, 0},
        {"a b c", 100, 2},
        {"\xC3\xA9t\xC3\xA9 b", 5, 1},
        {"\xC3\xA9t\xC3\xA9 b", 4, 0},
        {"a\tb\nc", 5, 2},
        {"a\xC2\xA0"
         "b",
         3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordIndexAt(c.text, c.position), c.index) << c.text << " @" << c.position;
}

} // namespace
} // namespace sonvela::format
