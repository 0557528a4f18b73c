// The conversation information page's rules: which controls show for which conversation and role,
// the member and invitation menus, the summary, the rows and the words of leaving.

#include "ui/conversation_info/conversation_info_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sonvela::ui::groupInfo {
namespace {

using sdk::models::ConversationDetail;
using sdk::models::ConversationParticipant;

// The rules that need to know who is looking take this id as an argument, so a participant built
// with it is the viewer's own row and the others are somebody else's.
const std::string kMe = "me";

// A missing full name stays empty, and an empty username falls back to the id, so
// participant("u-a", "member") can still be named by something. The id is copied rather than moved
// because it is read again for that fallback.
ConversationParticipant participant(std::string id, std::string role,
                                    std::optional<std::string> fullName = {}, std::string username = {}) {
    ConversationParticipant p;
    p.user_id = id;
    p.role = std::move(role);
    p.full_name = std::move(fullName);
    p.username = username.empty() ? id : username;
    return p;
}

// The viewer's role is held twice, in my_role and in their own participant row, and both are
// filled from the one argument so they agree. With no role given, my_role stays empty while the
// row says "member".
ConversationDetail group(std::optional<std::string> myRole, bool managed, bool membersCanAdd) {
    ConversationDetail d;
    d.id = 102;
    d.type = "group";
    // The padding is deliberate input: the former member's summary below expects the name without
    // the spaces.
    d.name = "  Tabletop Thursdays ";
    d.my_role = std::move(myRole);
    d.managed = managed;
    d.members_can_add = membersCanAdd;
    // The order matters to the tests that follow. The owner stands before the admin, so choosing
    // the admin as heir can't be mistaken for choosing the first other person, and the last name
    // carries an ampersand for the menu labels to escape.
    d.participants = {participant(kMe, d.my_role.value_or("member"), "River Okafor", "river"),
                      participant("u-owner", "owner", "Kwame Asante", "kwame"),
                      participant("u-admin", "admin", "Theo", "theo_w"),
                      participant("u-member", "member", "Asha & Co", "asha")};
    return d;
}

// Each case gives one conversation and the seven flags expected for it, with uploads open and no
// upload running. The managed cases show that being managed outweighs both the owner's role and
// members_can_add: only the member list is left.
TEST(GroupInfoControls, WhoSeesWhat) {
    ConversationDetail direct;
    direct.type = "direct";
    direct.participants = {participant(kMe, "member"), participant("u-mina", "member", "Mina")};
    struct Case {
        std::string what;
        ConversationDetail detail;
        // profile, add, rename, photo, leave, onlyAdmins, members
        std::vector<bool> shown;
    };
    // The flags follow the order of the comment in Case and of the vector built in the loop; a
    // change to one order has to be made in all three places. A member's add flag is the only one
    // that moves with members_can_add, while an admin or owner has it even when that is false.
    const std::vector<Case> cases = {
        {"direct", direct, {true, false, false, false, false, false, false}},
        {"owner", group("owner", false, false), {false, true, true, true, true, true, true}},
        {"admin", group("admin", false, true), {false, true, true, true, true, true, true}},
        {"member, only admins add",
         group("member", false, false),
         {false, false, false, false, true, false, true}},
        {"member, anyone adds", group("member", false, true), {false, true, false, false, true, false, true}},
        {"managed owner", group("owner", true, false), {false, false, false, false, false, false, true}},
        {"managed member, anyone adds",
         group("member", true, true),
         {false, false, false, false, false, false, true}},
        {"no role", group(std::nullopt, false, false), {false, false, false, false, true, false, true}},
    };
    const auto now = std::chrono::system_clock::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto shown = infoControls(c.detail, "open", false, now);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ((std::vector<bool>{shown.profile, shown.add, shown.rename, shown.photo, shown.leave,
                                     shown.onlyAdmins, shown.members}),
                  c.shown);
        EXPECT_FALSE(shown.invited) << "no invitations";
        EXPECT_EQ(shown.muteLabel, "Mute…");
    }
}

// The photo button needs either an upload status that lets it show or a photo already there.
// "closed" without a photo hides it, "closed" with one shows it, and an empty status behaves like
// "closed".
TEST(GroupInfoControls, PhotoButtonFollowsTheUploadStateAndMuteItsEnd) {
    const auto now = std::chrono::system_clock::now();
    auto owner = group("owner", false, false);
    struct Case {
        std::string status;
        bool photo;
        bool shown;
    };
    for (const auto& c : std::vector<Case>{{"open", false, true},
                                           {"paused", false, true},
                                           {"closed", false, false},
                                           {"", false, false},
                                           {"closed", true, true},
                                           {"", true, true}}) {
        // A fresh copy for each case keeps the photo address of one case from leaking into the
        // next.
        auto d = owner;
        if (c.photo)
            d.photo_url = "https://images.test/g.png";
        EXPECT_EQ(infoControls(d, c.status, false, now).photo, c.shown) << c.status << " " << c.photo;
    }
    // The third argument says that an upload is running, which changes the button's label.
    EXPECT_EQ(infoControls(owner, "open", true, now).photoLabel, "Uploading photo…");
    owner.muted_until = "always";
    EXPECT_EQ(infoControls(owner, "open", false, now).muteLabel, "Unmute…");
    // An end that has already passed counts as not muted, so the label returns to "Mute…" although
    // muted_until is still set.
    owner.muted_until = "2001-01-01T00:00:00Z";
    EXPECT_EQ(infoControls(owner, "open", false, now).muteLabel, "Mute…");
    // One default invitation is enough, as the rule only has to see that the list isn't empty.
    owner.invitations.resize(1);
    EXPECT_TRUE(infoControls(owner, "open", false, now).invited);
    // The box is the reverse of the stored flag: group() was given members_can_add as false, so
    // "only admins" is ticked.
    EXPECT_TRUE(infoControls(owner, "open", false, now).onlyAdminsChecked);
}

std::vector<std::string> labelsOf(const std::vector<MemberMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.label);
    return out;
}

// The menu depends on the viewer's role, on whether the group is managed and on the row's own
// role. An admin gets no owner item, a plain member gets only the profile, and a managed group
// cuts even the owner down to that.
TEST(GroupMemberMenus, ItemsPerRoleOfTheViewerAndTheRow) {
    struct Case {
        std::string what;
        std::optional<std::string> myRole;
        bool managed;
        std::string row;
        std::vector<std::string> labels;
    };
    // In a wxWidgets menu label a single ampersand marks the access key and a doubled one prints
    // as itself. So "Asha & Co" has to come out as "Asha && Co", while the ampersand before
    // "Remove" stays single.
    const std::vector<Case> cases = {
        {"own row", "owner", false, kMe, {"View your &profile"}},
        {"owner on an admin",
         "owner",
         false,
         "u-admin",
         {"View Theo's &profile", "Make Theo a member", "Make Theo the owner",
          "&Remove Theo from the group…"}},
        {"owner on a member, name with &",
         "owner",
         false,
         "u-member",
         {"View Asha && Co's &profile", "Make Asha && Co an admin", "Make Asha && Co the owner",
          "&Remove Asha && Co from the group…"}},
        {"admin on the owner",
         "admin",
         false,
         "u-owner",
         {"View Kwame Asante's &profile", "Make Kwame Asante an admin", "Make Kwame Asante a member"}},
        {"admin on a member",
         "admin",
         false,
         "u-member",
         {"View Asha && Co's &profile", "Make Asha && Co an admin", "&Remove Asha && Co from the group…"}},
        {"member on an admin", "member", false, "u-admin", {"View Theo's &profile"}},
        {"managed owner", "owner", true, "u-admin", {"View Theo's &profile"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto d = group(c.myRole, c.managed, false);
        const auto it = std::find_if(d.participants.begin(), d.participants.end(),
                                     [&](const auto& p) { return p.user_id == c.row; });
        // The row is dereferenced on the next line, so a wrong id in a case must end the test
        // here.
        ASSERT_NE(it, d.participants.end());
        EXPECT_EQ(labelsOf(memberMenu(d, *it, kMe)), c.labels);
    }
}

// An invitation can be cancelled by the person who sent it, even as a plain member, or by an admin
// whoever sent it.
TEST(GroupInvitations, RowsAndWhoMayCancel) {
    sdk::models::ConversationInvitation sentByMe;
    sentByMe.user = {std::nullopt, "Noor Haddad", "u-noor", "noor"};
    // The inviter's full name is only a space, which counts as no name, so the row falls back to
    // the username and ends in "invited by river".
    sentByMe.invited_by = sdk::models::ConversationUser{std::nullopt, " ", kMe, "river"};
    sdk::models::ConversationInvitation anonymous;
    // With no full name the row uses the username, and with no inviter it stops at "invited".
    anonymous.user = {std::nullopt, std::nullopt, "u-lupe", "lupe"};
    EXPECT_EQ(invitationRow(sentByMe), "Noor Haddad, invited by river");
    EXPECT_EQ(invitationRow(anonymous), "lupe, invited");
    EXPECT_TRUE(canCancelInvitation(group("member", false, false), sentByMe, kMe));
    EXPECT_FALSE(canCancelInvitation(group("member", false, false), anonymous, kMe));
    EXPECT_TRUE(canCancelInvitation(group("admin", false, false), anonymous, kMe));
    EXPECT_EQ(memberRow(participant(kMe, "owner"), kMe), "You, owner");
    EXPECT_EQ(memberRow(participant("u-admin", "admin", "  Theo "), kMe), "Theo, admin");
}

// Only an owner's leaving names an heir. In the first case the list holds the viewer, another
// owner, an admin and a member, and the admin is chosen although the other owner comes first.
TEST(GroupLeaving, TheHeirIsTheFirstAdminElseTheFirstOther) {
    auto owner = group("owner", false, false);
    EXPECT_EQ(leaveMessage(owner, kMe),
              "Theo will become the owner. Someone would have to add you again for you to come back.");
    // Without an admin the first participant other than the viewer inherits, here the second of
    // three.
    owner.participants = {participant(kMe, "owner"), participant("u-a", "member", "Asha"),
                          participant("u-b", "member", "Bea")};
    EXPECT_EQ(leaveMessage(owner, kMe),
              "Asha will become the owner. Someone would have to add you again for you to come back.");
    owner.participants = {participant(kMe, "owner")};
    EXPECT_EQ(leaveMessage(owner, kMe),
              "You're the last one in it. Someone would have to add you again for you to come back.");
    // A member who isn't the owner passes nothing on, so only the sentence about coming back
    // remains.
    EXPECT_EQ(leaveMessage(group("member", false, false), kMe),
              "Someone would have to add you again for you to come back.");
}

// The summary is compared as one string, so the order of its lines is fixed here as well as their
// words.
TEST(GroupSummary, LinesForAGroupAndADirectConversation) {
    const auto now = std::chrono::system_clock::now();
    auto d = group("admin", true, false);
    // A name of spaces counts as none: the first line and the page title both fall back to "Group
    // chat".
    d.name = "   ";
    d.photo_url = "https://images.test/g.png";
    d.photo_description = " Four friends at a table ";
    // An empty photo is enough, since it is the presence of a pending one that brings the review
    // line.
    d.my_pending_photo = sdk::models::GroupPhoto{};
    d.my_photo_notice.kind = "rejected";
    d.muted_until = "always";
    EXPECT_EQ(
        summaryText(d, kMe, now),
        "Group chat\nGroup photo: Four friends at a table\nYour photo is waiting for review. Everyone in the "
        "group sees the photo on show until a moderator approves it.\nYour new photo wasn't approved.\n4 "
        "members\nYou're an admin\nOnly admins can add people\nRun from outside the app: people, roles and "
        "the "
        "name can't be changed here, and it can't be left.\nMuted until you turn it back on");
    EXPECT_EQ(pageTitle(d, kMe), "Group chat info");

    ConversationDetail direct;
    direct.type = "direct";
    direct.participants = {participant(kMe, "member"),
                           participant("u-mina", "member", "Mina Castellanos", "mina")};
    direct.is_messaging_blocked = true;
    // A mute that has run out adds no line, and a direct conversation has no lines for members or
    // roles, so two lines remain.
    direct.muted_until = "2001-01-01T00:00:00Z";
    EXPECT_EQ(summaryText(direct, kMe, now),
              "Mina Castellanos, @mina\nMessaging has been restricted due to blocking.");
    EXPECT_EQ(pageTitle(direct, kMe), "Mina Castellanos info");
}

// The group is set up with things a current owner would see or manage: a mute, a pending photo and
// an invitation of their own. The former member's view then has to drop each of them except the
// invitation, which stays to be read.
TEST(GroupFormerMember, ThePageKeepsThePeopleAndOffersNothingToManage) {
    const auto now = std::chrono::system_clock::now();
    auto d = group("owner", false, true);
    d.muted_until = "always";
    d.my_pending_photo = sdk::models::GroupPhoto{};
    sdk::models::ConversationInvitation invitation;
    invitation.user.user_id = "u-noor";
    invitation.user.username = "noor";
    invitation.invited_by = sdk::models::ConversationUser{};
    invitation.invited_by->user_id = kMe;
    d.invitations = {invitation};

    const auto former = asFormerMember(d, kMe);
    EXPECT_EQ(former.participants.size(), 3u) << "the member's own row goes";
    EXPECT_FALSE(canManage(former));
    // The summary takes the full conversation, not the reduced copy, and still counts three of the
    // four participants. Neither the mute nor the pending photo gets a line.
    EXPECT_EQ(formerMemberSummary(d, kMe, now),
              "You're no longer in this group.\nTabletop Thursdays\n3 members\nAnyone in it can add people");

    // The reduced conversation goes through the ordinary rules first, and formerMemberControls
    // then narrows their result.
    const auto shown = formerMemberControls(infoControls(former, "open", false, now));
    EXPECT_EQ(
        (std::vector<bool>{shown.add, shown.rename, shown.photo, shown.leave, shown.onlyAdmins, shown.mute}),
        std::vector<bool>(6, false));
    EXPECT_TRUE(shown.members);
    EXPECT_TRUE(shown.invited) << "the invitations stay readable";
    for (const auto& p : former.participants)
        EXPECT_EQ(memberMenu(former, p, kMe).size(), 1u) << "only the profile of " << p.user_id;
}

} // namespace
} // namespace sonvela::ui::groupInfo
