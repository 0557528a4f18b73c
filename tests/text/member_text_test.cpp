/*
 * Pins who may manage a bubble's members and how that is worded. The viewer's role and the
 * bubble's visibility decide which filters are offered, and the viewer's role together with the
 * target's role and status decides the actions. Each action then maps to a MemberActionText, and
 * memberActionError builds its failure sentence from that same record. Filters are plain numbers
 * shared by memberFilters, memberFilterTitle, memberStateName and memberListHeading, so
 * renumbering one means changing all four.
 */
#include "text/member_text.h"
#include "text_fixture.h"

namespace sonvela::format {
namespace {

using sdk::models::Bubble;
using sdk::models::BubbleMember;
using test::utc;
using A = MemberAction;

class MemberText : public test::TextTest {};
SONVELA_TEXT_LOCALES(MemberText);

Bubble bubble(std::optional<std::string> role, std::string visibility) {
    Bubble b;
    b.my_role = std::move(role);
    b.visibility = std::move(visibility);
    return b;
}

// The default id differs from the "me" used as the viewer in the Actions test; with equal ids a
// row counts as the viewer's own and offers nothing.
BubbleMember member(std::string role, std::string status, std::string id = "u2") {
    BubbleMember m;
    m.profile.id = std::move(id);
    m.profile.username = "nightowl";
    m.role = std::move(role);
    m.status = std::move(status);
    return m;
}

TEST_P(MemberText, RolesAndFilters) {
    EXPECT_TRUE(isBubbleModerator(bubble("owner", "public")));
    EXPECT_TRUE(isBubbleModerator(bubble("mod", "public")));
    EXPECT_FALSE(isBubbleModerator(bubble("member", "public")));
    EXPECT_FALSE(isBubbleModerator(bubble(std::nullopt, "public")));
    // Inviting needs both a moderating role and the exact lower-case word "private"; "Private"
    // does not match.
    EXPECT_TRUE(canInviteToBubble(bubble("mod", "private")));
    EXPECT_FALSE(canInviteToBubble(bubble("mod", "Private")));
    EXPECT_FALSE(canInviteToBubble(bubble("member", "private")));

    // The numbers are 0 for everyone, 1 for join requests, 2 for invites, 3 for muted and 4 for
    // banned. A plain member gets only 0, even with 4 requests waiting. For moderators, 1 shows
    // when the bubble takes requests or some are still waiting, as in the public bubble with 2,
    // and 2 shows for a private bubble.
    EXPECT_EQ(memberFilters(bubble("member", "approval"), 4), (std::vector<int>{0}));
    EXPECT_EQ(memberFilters(bubble("owner", "approval"), 0), (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(memberFilters(bubble("mod", "private"), 0), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(memberFilters(bubble("mod", "public"), 2), (std::vector<int>{0, 1, 3, 4}));

    EXPECT_EQ(memberFilterTitle(1, 0), "Join requests");
    EXPECT_EQ(memberFilterTitle(1, 3), "Join requests (3)");
    EXPECT_EQ(memberFilterTitle(4, 0), "Banned");
    // Unknown filters fall back differently: a title or heading becomes empty, but memberStateName
    // answers "active".
    EXPECT_EQ(memberFilterTitle(9, 0), "");
    EXPECT_EQ(memberStateName(2), "invited");
    EXPECT_EQ(memberStateName(-1), "active");

    // The first 29 characters end with the space after the opening sentence, so this checks just
    // the singular form; the text that follows is covered in full by the next check.
    EXPECT_EQ(memberListHeading(1, 1).substr(0, 29), "1 person is waiting to join. ");
    EXPECT_EQ(memberListHeading(1, 2), "2 people are waiting to join. Approving lets them read and post in "
                                       "this bubble. Turning someone down "
                                       "removes their request, and they can ask again.");
    EXPECT_EQ(memberListHeading(0, 5), "5 people");
    EXPECT_EQ(memberListHeading(0, 0), "This bubble has no members yet.");
    EXPECT_EQ(memberListHeading(1, 0), "No requests waiting.");
    EXPECT_EQ(memberListHeading(2, 0), "Nobody has an invite waiting.");
    EXPECT_EQ(memberListHeading(3, 0), "Nobody is muted in this bubble.");
    EXPECT_EQ(memberListHeading(4, 0), "Nobody is banned from this bubble.");
    EXPECT_EQ(memberListHeading(7, 0), "");
}

// One record is changed step by step, so each expectation also carries the earlier edits. The role
// is held back while someone is pending or invited, so the invited "mod" shows no role until the
// status becomes "muted". From 09:00 to 12:00 gives the 3 hours. A bad date removes the whole
// phrase, word and time.
TEST_P(MemberText, Rows) {
    const TimePoint now = utc(2024, 6, 1, 12);
    BubbleMember m = member("member", "pending");
    m.joined_at = "2024-06-01T09:00:00Z";
    EXPECT_EQ(memberRow(m, now), "nightowl, @nightowl, asked about 3 hours ago");
    m.status = "invited";
    m.role = "mod";
    EXPECT_EQ(memberRow(m, now), "nightowl, @nightowl, invited about 3 hours ago");
    m.joined_at = "bad";
    EXPECT_EQ(memberRow(m, now), "nightowl, @nightowl");
    m.status = "muted";
    m.profile.full_name = " Night Owl ";
    EXPECT_EQ(memberRow(m, now), "Night Owl, @nightowl, moderator");
    m.role = "owner";
    EXPECT_EQ(memberRow(m, now), "Night Owl, @nightowl, owner");
    m.role = "member";
    EXPECT_EQ(memberRow(m, now), "Night Owl, @nightowl");
}

// Action lists are compared in order as well as content. An owner may act on moderators, while a
// moderator may act only on plain members. The status narrows the list further: a muted member
// swaps Mute for Unmute and loses Promote, and pending, invited and banned people get only the
// actions that settle that state.
TEST_P(MemberText, Actions) {
    struct Case {
        const char* name;
        std::optional<std::string> myRole;
        BubbleMember target;
        std::vector<A> actions;
    };
    const std::vector<Case> cases = {
        {"mod on mod", "mod", member("mod", "active"), {}},
        {"mod on owner", "mod", member("owner", "active"), {}},
        {"owner on mod", "owner", member("mod", "active"), {A::Demote, A::Mute, A::Remove, A::Ban}},
        {"owner on member", "owner", member("member", "active"), {A::Promote, A::Mute, A::Remove, A::Ban}},
        {"owner on muted", "owner", member("member", "muted"), {A::Unmute, A::Remove, A::Ban}},
        {"mod on member", "mod", member("member", "active"), {A::Mute, A::Remove, A::Ban}},
        {"pending", "mod", member("member", "pending"), {A::Approve, A::TurnDown}},
        {"invited", "owner", member("member", "invited"), {A::CancelInvite}},
        {"banned", "mod", member("member", "banned"), {A::LiftBan}},
        {"own row", "owner", member("member", "active", "me"), {}},
        {"no role", std::nullopt, member("member", "active"), {}},
        {"plain member", "member", member("member", "active"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memberActions(c.myRole, c.target, "me"), c.actions) << c.name;
}

TEST_P(MemberText, ActionWordsAndErrors) {
    // The fields run label, confirm title, confirm message, confirm button, cancel button, done
    // message, and the verb used in errors. Four empty confirm fields mark an action without a
    // question; those that ask first, such as Ban, end their label in an ellipsis.
    EXPECT_EQ(memberActionText(A::Approve, "owl", "Jazz"),
              (MemberActionText{"Approve owl", "", "", "", "", "Approved owl", "approve"}));
    EXPECT_EQ(memberActionText(A::Promote, "owl", "Jazz").doneMessage, "owl is now a moderator");
    EXPECT_EQ(memberActionText(A::Demote, "owl", "Jazz").label, "Demote owl to member");
    const auto ban = memberActionText(A::Ban, "owl", "Jazz");
    EXPECT_EQ(ban.label, "Ban owl…");
    EXPECT_EQ(ban.confirmTitle, "Ban member");
    EXPECT_EQ(
        ban.confirmMessage,
        "Ban owl from Jazz? They will not be able to rejoin, ask to join, or be invited until you lift it.");
    EXPECT_EQ(ban.confirmButton, "Ban");
    EXPECT_EQ(ban.cancelButton, "Cancel");
    EXPECT_EQ(memberActionText(A::Remove, "owl", "Jazz").confirmMessage,
              "Remove owl from Jazz? They can rejoin on this bubble's own terms.");
    // The dismiss button reads "Keep invite" because a plain "Cancel" beside "Cancel invite" could
    // be taken either way. The last field has to read on into a name, as in "Failed to cancel the
    // invite for nightowl".
    const auto cancel = memberActionText(A::CancelInvite, "owl", "Jazz");
    EXPECT_EQ(cancel, (MemberActionText{"Cancel the invite for owl…", "Cancel invite",
                                        "Cancel the invite for owl? You can invite them again later.",
                                        "Cancel invite", "Keep invite", "Cancelled the invite for owl",
                                        "cancel the invite for"}));
    EXPECT_EQ(memberActionText(A::LiftBan, "owl", "Jazz").doneMessage, "Lifted the ban on owl");
    // A value outside the enum gives an empty record instead of another action's words.
    EXPECT_EQ(memberActionText(static_cast<A>(42), "owl", "Jazz"), MemberActionText{});

    // The service's own message is shown for a 403 but not for a 500, whose "boom" is hidden. An
    // empty message falls back to the general sentence, and so does status 0. A 404 always gets
    // its own wording, since the person has left the list. The name comes from the last argument
    // and not from the action's record.
    EXPECT_EQ(memberActionError(500, "boom", ban, "nightowl"), "Failed to ban nightowl. Please try again.");
    EXPECT_EQ(memberActionError(403, "Not allowed here.", ban, "nightowl"), "Not allowed here.");
    EXPECT_EQ(memberActionError(400, "", ban, "nightowl"), "Failed to ban nightowl. Please try again.");
    EXPECT_EQ(memberActionError(404, "gone", ban, "nightowl"), "nightowl is no longer in that list.");
    EXPECT_EQ(memberActionError(0, "", memberActionText(A::LiftBan, "n", "b"), "nightowl"),
              "Failed to lift the ban on nightowl. Please try again.");
}

} // namespace
} // namespace sonvela::format
