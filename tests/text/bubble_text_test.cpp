/*
 * Pins the English texts shown for bubbles: plan limits, links, list rows, summaries, feed
 * notices, and join and membership labels. Most tests build a Bubble from a visibility, a role and
 * a status, then compare whole strings, so punctuation and the order of the parts are checked too.
 * Tables of cases record which field wins when role, status and the owner flag disagree. As TEST_P
 * tests, they run once per parameter, and the expected strings must be the same under each.
 */
#include "build_settings.h"
#include "text/bubble_text.h"
#include "text_fixture.h"

namespace sonvela::format {
namespace {

using sdk::models::Bubble;
using test::utc;

class BubbleText : public test::TextTest {};
SONVELA_TEXT_LOCALES(BubbleText);

// Role and status are optional and independent, so combinations that contradict each other can be
// built as well. The blanks around the name let the expectations show that it is trimmed.
Bubble visibilityBubble(std::string visibility, std::optional<std::string> role = std::nullopt,
                        std::optional<std::string> status = std::nullopt) {
    Bubble b;
    b.name = " Jazz ";
    b.visibility = std::move(visibility);
    b.member_count = 3;
    b.my_role = std::move(role);
    b.my_status = std::move(status);
    return b;
}

TEST_P(BubbleText, PlanLimitsLinksAndErrors) {
    EXPECT_EQ(planLimitText("BUBBLE_PRIVATE_LIMIT_REACHED", 1),
              "Your plan allows 1 approval or private bubble. Archive one to make room, upgrade for more, or "
              "set this "
              "bubble to public.");
    // The first 50 characters are enough to show the plural; the rest of the sentence isn't
    // compared.
    EXPECT_EQ(planLimitText("BUBBLE_PRIVATE_LIMIT_REACHED", 3).substr(0, 50),
              "Your plan allows 3 approval or private bubbles. Ar");
    // A limit of zero gets its own text, since there would be nothing to archive to make room.
    EXPECT_EQ(
        planLimitText("BUBBLE_PRIVATE_LIMIT_REACHED", 0),
        "Approval and private bubbles need a paid plan. Upgrade to make one, or set this bubble to public.");
    EXPECT_EQ(planLimitText("BUBBLE_LIMIT_REACHED", 1),
              "Your plan allows 1 bubble. Archive one to make room, or upgrade for more.");
    // The code is compared in full, so a longer one gets the general bubble text. A negative limit
    // reads like zero.
    EXPECT_EQ(planLimitText("BUBBLE_PRIVATE_LIMIT_REACHED_X", -2),
              "Your plan does not allow any bubbles. Upgrade to make one.");
    // Letter case counts too: the lower-case code falls back to the general text.
    EXPECT_EQ(planLimitText("bubble_private_limit_reached", 2),
              "Your plan allows 2 bubbles. Archive one to make room, or upgrade for more.");

    EXPECT_EQ(bubbleShareLink("https://s.example", "abc123"), "https://s.example/b/abc123");
    // Without a base address the link starts with the one set in the build.
    EXPECT_EQ(bubbleShareLink("abc"), std::string(build::kLinkBase) + "/b/abc");
    // A 404 replaces the message passed in, while status 0 quotes it and suggests a retry.
    EXPECT_EQ(bubbleLoadError(404, "x"), "This bubble isn't available. It may have been closed or removed.");
    EXPECT_EQ(bubbleLoadError(0, "No connection"),
              "Couldn't load this bubble: No connection. Press F5 to try again.");
}

TEST_P(BubbleText, RowLabel) {
    const TimePoint now = utc(2024, 6, 1, 12);
    Bubble b = visibilityBubble("public");
    b.member_count = 1;
    EXPECT_EQ(bubbleRowLabel(b, now, false), "Jazz, 1 member");
    b.owner = sdk::models::Profile{};
    b.owner->username = "nightowl";
    // An unreadable time drops the "last post" part and leaves no empty piece or stray comma.
    b.newest_post_at = "bad";
    EXPECT_EQ(bubbleRowLabel(b, now, true), "Jazz, invited, 1 member, by nightowl");
    // Exactly 48 hours before now, which gives "2 days ago".
    b.newest_post_at = "2024-05-30T12:00:00Z";
    b.member_count = 0;
    EXPECT_EQ(bubbleRowLabel(b, now, false), "Jazz, 0 members, by nightowl, last post 2 days ago");
}

TEST_P(BubbleText, Summary) {
    // With neither role nor status, the summary ends at the member count.
    Bubble visitor = visibilityBubble("approval");
    EXPECT_EQ(bubbleSummary(visitor), "Jazz\nApproval bubble\n3 members");
    // An unknown visibility is described as public, and a blank name gives way to a heading made
    // from the owner. The description is trimmed.
    Bubble odd = visibilityBubble("secret");
    odd.name = "  ";
    odd.owner = sdk::models::Profile{};
    odd.owner->username = "nightowl";
    odd.owner->full_name = "Night Owl";
    odd.description = "  Late sets ";
    EXPECT_EQ(bubbleSummary(odd), "A bubble by Night Owl (@nightowl)\nPublic bubble\n3 members\nLate sets");
    // The owner's summary adds an explanation after the visibility word; the visitor's approval
    // bubble above has only the word.
    Bubble owner = visibilityBubble("private", "owner", "active");
    owner.is_owner = true;
    EXPECT_EQ(bubbleSummary(owner),
              "Jazz\nPrivate bubble: Hidden from discovery. Invite only.\n3 members\nYou own this bubble.");
    struct Case {
        std::optional<std::string> role, status;
        const char* last;
    };
    // A known role decides before the status, so a muted "member" reads as a member, while the
    // unknown role "guest" lets "banned" through. The role "owner" is enough without the owner
    // flag. "left" adds no line, which leaves the member count last.
    const Case cases[] = {
        {"owner", std::nullopt, "You own this bubble."},
        {"mod", "active", "You're a moderator."},
        {"member", "muted", "You're a member."},
        {std::nullopt, "muted", "You're muted here: you can read and listen, but not post."},
        {"guest", "banned", "You're banned from this bubble."},
        {std::nullopt, "pending", "Your request is pending approval."},
        {std::nullopt, "invited", "You're invited to this bubble."},
        {std::nullopt, "left", "3 members"},
    };
    for (const auto& c : cases) {
        const std::string summary = bubbleSummary(visibilityBubble("public", c.role, c.status));
        // The standing is the last line of the summary, so the text after the final line break is
        // compared.
        EXPECT_EQ(summary.substr(summary.rfind('\n') + 1), c.last)
            << c.role.value_or("-") << c.status.value_or("-");
    }
}

TEST_P(BubbleText, FeedNoticeAndMembership) {
    // No notice means the posts can be seen: public bubbles, active members, muted people and the
    // owner.
    EXPECT_FALSE(bubbleFeedNotice(visibilityBubble("public")));
    EXPECT_FALSE(bubbleFeedNotice(visibilityBubble("private", "member", "active")));
    EXPECT_FALSE(bubbleFeedNotice(visibilityBubble("private", std::nullopt, "muted")));
    Bubble own = visibilityBubble("private");
    own.is_owner = true;
    EXPECT_FALSE(bubbleFeedNotice(own));
    EXPECT_EQ(bubbleFeedNotice(visibilityBubble("approval", std::nullopt, "pending")),
              (BubbleNotice{"Your request is pending approval",
                            "You'll see posts here once a moderator approves your request."}));
    EXPECT_EQ(bubbleFeedNotice(visibilityBubble("private", std::nullopt, "invited")),
              (BubbleNotice{"You're invited to this bubble", "Join to see posts."}));
    EXPECT_EQ(
        bubbleFeedNotice(visibilityBubble("approval")),
        (BubbleNotice{"Request to join to see posts", "Posts in this bubble are visible to members only."}));
    // An unknown visibility is treated as invite only here, unlike in the summary, where it reads
    // as public.
    EXPECT_EQ(bubbleFeedNotice(visibilityBubble("secret")),
              (BubbleNotice{"This bubble is invite only", "Posts are visible to members only."}));

    EXPECT_EQ(joinButtonLabel(visibilityBubble("approval")), "Request to join");
    // An invitation skips the approval step, so the button no longer says "Request".
    EXPECT_EQ(joinButtonLabel(visibilityBubble("approval", std::nullopt, "invited")), "Join");
    EXPECT_EQ(joinButtonLabel(visibilityBubble("secret")), "Join");

    struct Case {
        Bubble b;
        BubbleMembership state;
        const char* button;
    };
    // The flag has to be set before the table is built, because the table holds a copy of the
    // bubble.
    Bubble flaggedOwner = visibilityBubble("public", "member");
    flaggedOwner.is_owner = true;
    // "pending" outweighs the role "member", and the owner flag does too. A muted person is still
    // a member who can leave, while a banned one counts as not a member. Owners get an empty label
    // because they can't leave their own bubble this way.
    const Case cases[] = {
        {visibilityBubble("approval", "member", "pending"), BubbleMembership::Requested, "Cancel request"},
        {visibilityBubble("approval"), BubbleMembership::NotMember, "Request to join"},
        {visibilityBubble("public", std::nullopt, "banned"), BubbleMembership::NotMember, "Join"},
        {visibilityBubble("public", std::nullopt, "muted"), BubbleMembership::Member, "Leave bubble"},
        {visibilityBubble("public", "owner"), BubbleMembership::Owner, ""},
        {flaggedOwner, BubbleMembership::Owner, ""},
        {visibilityBubble("public", "mod"), BubbleMembership::Member, "Leave bubble"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(membershipState(c.b), c.state) << c.button;
        EXPECT_EQ(membershipButtonLabel(c.b), c.button);
    }
    // The text depends on the bubble after joining: a pending status means a request was sent,
    // otherwise the trimmed name is announced.
    EXPECT_EQ(joinedText(visibilityBubble("approval", std::nullopt, "pending")), "Request sent");
    EXPECT_EQ(joinedText(visibilityBubble("public")), "Joined Jazz");
}

TEST_P(BubbleText, Visibilities) {
    EXPECT_EQ(visibilityInfo("approval").word, "Approval");
    // Keys are case-sensitive, and an unknown one falls back to the public entry.
    EXPECT_EQ(visibilityInfo("Private").key, "public");
    EXPECT_EQ(visibilityInfo("private").explanation, "Hidden from discovery. Invite only.");
    EXPECT_EQ(visibilityChangeText("approval"), "People will still find this bubble, but only members will "
                                                "read its posts, and joining will need your "
                                                "approval. Its current members stay.");
    EXPECT_EQ(
        visibilityChangeText("private"),
        "This bubble will disappear from search and browsing, and only people you invite will get in. Its "
        "current members stay.");
    EXPECT_EQ(visibilityChangeText("public"),
              "Anyone will be able to find this bubble, read it, and join it. Its current members stay.");
    // An empty visibility gets the same fallback as an unknown one.
    EXPECT_EQ(visibilityChangeText(""), visibilityChangeText("public"));
}

} // namespace
} // namespace sonvela::format
