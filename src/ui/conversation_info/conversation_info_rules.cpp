/*
 * Turns a conversation's detail, the member's own id and the current time into the texts, menus
 * and control flags of the information page. The functions keep no state, so the same input gives
 * the same page. canManage() is the gate that infoControls(), memberMenu() and
 * canCancelInvitation() share. For someone removed from a group, asFormerMember() and
 * formerMemberControls() strip the detail and the flags, so the other functions need no case of
 * their own for it.
 */
#include "ui/conversation_info/conversation_info_rules.h"

#include "text/conversation_text.h"
#include "text/voxlet_text.h"
#include "ui/menus/menu_label.h"

namespace sonvela::ui::groupInfo {

namespace {

// The newline goes in front of a line that has text above it, and an empty line is dropped, so
// callers can append without checking and get no blank lines.
void appendLine(std::string& text, const std::string& line) {
    if (line.empty())
        return;
    if (!text.empty())
        text += "\n";
    text += line;
}

// A full name of spaces alone trims to nothing and gives way to the username, as a missing one
// does.
std::string nameOf(const std::optional<std::string>& fullName, const std::string& username) {
    const std::string name = fullName ? format::trim(*fullName) : std::string();
    return name.empty() ? username : name;
}

} // namespace

bool isGroup(const sdk::models::ConversationDetail& detail) {
    return detail.type == "group";
}

bool canManage(const sdk::models::ConversationDetail& detail) {
    // A missing role gives false, so clearing my_role is enough to take every management right
    // away.
    return isGroup(detail) && !detail.managed && detail.my_role &&
           (*detail.my_role == "owner" || *detail.my_role == "admin");
}

bool hasPhoto(const sdk::models::ConversationDetail& detail) {
    return detail.photo_url.has_value() || detail.my_pending_photo.has_value();
}

std::string groupName(const sdk::models::ConversationDetail& detail) {
    const std::string name = detail.name ? format::trim(*detail.name) : std::string();
    return name.empty() ? "Group chat" : name;
}

std::string memberName(const sdk::models::ConversationParticipant& participant) {
    return nameOf(participant.full_name, participant.username);
}

std::string memberName(const sdk::models::ConversationUser& user) {
    return nameOf(user.full_name, user.username);
}

std::string roleWord(const std::string& role) {
    // A role that matches neither word reads as a member, so an unknown one still gives a
    // sentence.
    if (role == "owner")
        return "the owner";
    if (role == "admin")
        return "an admin";
    return "a member";
}

std::string memberRow(const sdk::models::ConversationParticipant& participant, const std::string& myUserId) {
    // The empty-id test keeps a page without a known own id from calling anyone "You".
    const std::string who =
        !myUserId.empty() && participant.user_id == myUserId ? "You" : memberName(participant);
    return who + ", " + participant.role;
}

std::string invitationRow(const sdk::models::ConversationInvitation& invitation) {
    if (invitation.invited_by)
        return memberName(invitation.user) + ", invited by " + memberName(*invitation.invited_by);
    return memberName(invitation.user) + ", invited";
}

std::string summaryText(const sdk::models::ConversationDetail& detail, const std::string& myUserId,
                        format::TimePoint now) {
    std::string text;
    if (isGroup(detail)) {
        appendLine(text, groupName(detail));
        if (detail.photo_description) {
            const std::string description = format::trim(*detail.photo_description);
            if (!description.empty())
                appendLine(text, "Group photo: " + description);
        }
        if (detail.my_pending_photo)
            appendLine(text, detail.photo_url
                                 ? "Your photo is waiting for review. Everyone in the group sees the photo "
                                   "on show until a moderator approves it."
                                 : "Your photo is waiting for review. Nobody else sees it until a "
                                   "moderator approves it.");
        if (detail.my_photo_notice.kind == "removed")
            appendLine(text, "Your photo was removed.");
        else if (detail.my_photo_notice.kind == "rejected")
            appendLine(text, "Your new photo wasn't approved.");
        appendLine(text, format::countNoun(static_cast<std::int64_t>(detail.participants.size()), "member"));
        if (detail.my_role)
            appendLine(text, "You're " + roleWord(*detail.my_role));
        appendLine(text,
                   detail.members_can_add ? "Anyone in it can add people" : "Only admins can add people");
        if (detail.managed)
            appendLine(text,
                       "Run from outside the app: people, roles and the name can't be changed here, and it "
                       "can't be left.");
    } else {
        for (const auto& p : detail.participants)
            if (p.user_id != myUserId)
                appendLine(text, memberName(p) + ", @" + p.username);
        if (detail.is_messaging_blocked)
            appendLine(text, "Messaging has been restricted due to blocking.");
    }
    // "always" is not a timestamp, so it is compared before any parsing. An end that has passed,
    // or text that does not parse, adds no line: at 15:00 an end of 14:59 is left out.
    if (detail.muted_until && *detail.muted_until == "always") {
        appendLine(text, "Muted until you turn it back on");
    } else if (detail.muted_until) {
        if (const auto until = format::parseTimestamp(*detail.muted_until); until && *until > now)
            appendLine(text, "Muted until " + format::shortTime(*until, now));
    }
    return text;
}

std::string pageTitle(const sdk::models::ConversationDetail& detail, const std::string& myUserId) {
    if (isGroup(detail))
        return groupName(detail) + " info";
    // The last other person names a direct page, as the summary lists them in order.
    std::string title;
    // When the member is the only participant the title stays empty, and the page then keeps the
    // title it had.
    for (const auto& p : detail.participants)
        if (p.user_id != myUserId)
            title = memberName(p) + " info";
    return title;
}

InfoControls infoControls(const sdk::models::ConversationDetail& detail, const std::string& uploadStatus,
                          bool uploading, format::TimePoint now) {
    InfoControls c;
    const bool group = isGroup(detail);
    const bool manage = canManage(detail);
    c.profile = !group;
    // Where members can add, a plain member gets this control but not Rename; a managed group
    // gives neither to anyone.
    c.add = group && !detail.managed && (manage || detail.members_can_add);
    c.rename = manage;
    // An empty status, as before the service has answered, counts as not usable, so a manager of a
    // group without a photo sees the button only after the answer.
    const bool uploadsUsable = uploadStatus == "open" || uploadStatus == "paused";
    // When uploads are not usable the button stays as long as there is a photo, because describing
    // and removing it go through the same menu.
    c.photo = manage && (uploadsUsable || hasPhoto(detail));
    c.leave = group && !detail.managed;
    c.onlyAdmins = manage;
    // The box says the opposite of the service's field: members_can_add true leaves it unticked.
    c.onlyAdminsChecked = !detail.members_can_add;
    c.members = group;
    c.invited = group && !detail.invitations.empty();
    c.photoLabel = uploading ? "Uploading photo…" : "Group photo…";
    c.muteLabel = format::isMuted(detail.muted_until, now) ? "Unmute…" : "Mute…";
    return c;
}

sdk::models::ConversationDetail asFormerMember(sdk::models::ConversationDetail detail,
                                               const std::string& myUserId) {
    // The summary counts participants, so without the own row a group of 5 is counted as 4.
    std::erase_if(detail.participants, [&myUserId](const auto& p) { return p.user_id == myUserId; });
    detail.my_role.reset();
    detail.muted_until.reset();
    detail.my_pending_photo.reset();
    detail.my_photo_notice = {};
    return detail;
}

std::string formerMemberSummary(const sdk::models::ConversationDetail& detail, const std::string& myUserId,
                                format::TimePoint now) {
    std::string text = kNoLongerInGroup;
    // The page may pass a detail that is stripped already; stripping it twice changes nothing.
    appendLine(text, summaryText(asFormerMember(detail, myUserId), myUserId, now));
    return text;
}

// Flags not touched here keep what infoControls() chose, so the lists of people stay readable.
InfoControls formerMemberControls(InfoControls controls) {
    controls.add = false;
    controls.rename = false;
    controls.photo = false;
    controls.leave = false;
    controls.onlyAdmins = false;
    controls.mute = false;
    return controls;
}

std::vector<MemberMenuItem> memberMenu(const sdk::models::ConversationDetail& detail,
                                       const sdk::models::ConversationParticipant& participant,
                                       const std::string& myUserId) {
    using Kind = MemberMenuItem::Kind;
    const bool self = participant.user_id == myUserId;
    // A single & in a menu label marks the access key, so a name like "A & B" has to go in as "A
    // && B".
    const std::string name = ampersandsDoubled(memberName(participant));
    std::vector<MemberMenuItem> items;
    items.push_back({Kind::Profile, self ? "View your &profile" : "View " + name + "'s &profile"});
    if (self || !canManage(detail))
        return items;
    // An owner looking at an admin is offered member and owner; an admin looking at a member is
    // offered admin alone.
    for (const char* role : {"admin", "member", "owner"}) {
        if (participant.role == role)
            continue;
        if (std::string(role) == "owner" && detail.my_role != "owner")
            continue;
        items.push_back({Kind::Role, "Make " + name + " " + roleWord(role), role});
    }
    // The owner's row has no Remove item, whoever opens the menu.
    if (participant.role != "owner")
        items.push_back({Kind::Remove, "&Remove " + name + " from the group…"});
    return items;
}

bool canCancelInvitation(const sdk::models::ConversationDetail& detail,
                         const sdk::models::ConversationInvitation& invitation, const std::string& myUserId) {
    // This lets a plain member take back an invitation of their own.
    const bool sentByMe =
        invitation.invited_by && !myUserId.empty() && invitation.invited_by->user_id == myUserId;
    return canManage(detail) || sentByMe;
}

std::string leaveMessage(const sdk::models::ConversationDetail& detail, const std::string& myUserId) {
    std::vector<const sdk::models::ConversationParticipant*> others;
    for (const auto& p : detail.participants)
        if (p.user_id != myUserId)
            others.push_back(&p);
    std::string text;
    if (others.empty()) {
        text = "You're the last one in it.";
    } else if (detail.my_role == "owner") {
        // The first other person is named unless the list holds an admin, and then the first admin
        // is: of the rows member, admin, admin it is the second.
        const sdk::models::ConversationParticipant* heir = others.front();
        for (const auto* p : others)
            if (p->role == "admin") {
                heir = p;
                break;
            }
        text = memberName(*heir) + " will become the owner.";
    }
    // The text is still empty for someone who is not the owner and leaves others behind; they get
    // the last sentence alone.
    if (!text.empty())
        text += " ";
    return text + "Someone would have to add you again for you to come back.";
}

} // namespace sonvela::ui::groupInfo
