/*
 * Decides what a member of a bubble may see and do with its other members, and words it. A filter
 * number from 0 to 4 links the list's query value, title and heading, while memberFilters picks
 * the numbers on offer. memberActions chooses the steps allowed on one person, memberActionText
 * gives their words, and memberActionError reuses the verb from those words when a step fails.
 * Roles and states are compared as the service's plain strings.
 */
#include "text/member_text.h"

#include "text/voxlet_text.h"

namespace sonvela::format {

// A bubble without my_role gives false, so someone with no role in it gets no moderator rights.
bool isBubbleModerator(const sdk::models::Bubble& bubble) {
    return bubble.my_role && (*bubble.my_role == "owner" || *bubble.my_role == "mod");
}

bool canInviteToBubble(const sdk::models::Bubble& bubble) {
    return bubble.visibility == "private" && isBubbleModerator(bubble);
}

// The numbers serve for comparing roles. An unknown role ranks 0, level with a plain member.
int bubbleRoleRank(const std::string& role) {
    if (role == "owner")
        return 2;
    if (role == "mod")
        return 1;
    return 0;
}

// These numbers must agree with memberFilterTitle, memberFilters and memberListHeading. An unknown
// one falls back to "active" here, while its title and empty-list heading are empty.
std::string memberStateName(int filter) {
    switch (filter) {
    case 1:
        return "pending";
    case 2:
        return "invited";
    case 3:
        return "muted";
    case 4:
        return "banned";
    default:
        return "active";
    }
}

std::string memberFilterTitle(int filter, unsigned requestCount) {
    switch (filter) {
    case 0:
        return "Members";
    case 1:
        return requestCount != 0 ? "Join requests (" + std::to_string(requestCount) + ")" : "Join requests";
    case 2:
        return "Invited";
    case 3:
        return "Muted";
    case 4:
        return "Banned";
    default:
        return {};
    }
}

// The member list, 0, comes first and is all that someone who isn't a moderator gets. For
// moderators of a private bubble without requests the result is 0, 2, 3, 4.
std::vector<int> memberFilters(const sdk::models::Bubble& bubble, unsigned requestCount) {
    std::vector<int> filters{0};
    if (!isBubbleModerator(bubble))
        return filters;
    // Waiting requests show the filter whatever the bubble's visibility, so they can still be
    // answered when it isn't "approval".
    if (bubble.visibility == "approval" || requestCount != 0)
        filters.push_back(1);
    if (bubble.visibility == "private")
        filters.push_back(2);
    filters.push_back(3);
    filters.push_back(4);
    return filters;
}

std::string memberListHeading(int filter, std::int64_t count) {
    if (count != 0) {
        // Join requests alone explain what the two answers do; the other lists show just the
        // count.
        if (filter != 1)
            return peopleCount(count);
        return peopleCount(count) + (count == 1 ? " is" : " are") +
               " waiting to join. Approving lets them read and post in this bubble. Turning someone down "
               "removes "
               "their request, and they can ask again.";
    }
    switch (filter) {
    case 0:
        return "This bubble has no members yet.";
    case 1:
        return "No requests waiting.";
    case 2:
        return "Nobody has an invite waiting.";
    case 3:
        return "Nobody is muted in this bubble.";
    case 4:
        return "Nobody is banned from this bubble.";
    default:
        return {};
    }
}

std::string memberName(const sdk::models::BubbleMember& member) {
    return displayNameOf(member.profile);
}

std::string memberRow(const sdk::models::BubbleMember& member, TimePoint now) {
    std::string row = memberName(member) + ", @" + member.profile.username;
    const bool pending = member.status == "pending";
    // Someone pending or invited returns early, so the row names no role. If the time can't be
    // parsed, the row ends after the username.
    if (pending || member.status == "invited") {
        if (const auto joined = parseTimestamp(member.joined_at))
            row += (pending ? ", asked " : ", invited ") + relativeTimeText(*joined, now);
        return row;
    }
    if (member.role == "owner")
        row += ", owner";
    if (member.role == "mod")
        row += ", moderator";
    return row;
}

std::vector<MemberAction> memberActions(const std::optional<std::string>& myRole,
                                        const sdk::models::BubbleMember& target, const std::string& myId) {
    // The target must rank strictly lower: an owner (2) can act on a moderator (1), but a
    // moderator can't act on another moderator or the owner. Nobody acts on themselves, and
    // without a role there are no actions.
    if (!myRole || target.profile.id == myId || bubbleRoleRank(target.role) >= bubbleRoleRank(*myRole))
        return {};
    const std::string& status = target.status;
    // These three states return early because the person isn't taking part in the bubble: muting
    // or removing makes no sense for them. Any other state goes on to the full menu below.
    if (status == "pending")
        return {MemberAction::Approve, MemberAction::TurnDown};
    if (status == "invited")
        return {MemberAction::CancelInvite};
    if (status == "banned")
        return {MemberAction::LiftBan};
    std::vector<MemberAction> actions;
    if (*myRole == "owner") {
        // A muted member can't be promoted until unmuted, but a muted moderator can still be
        // demoted.
        if (target.role == "mod")
            actions.push_back(MemberAction::Demote);
        else if (target.role == "member" && status == "active")
            actions.push_back(MemberAction::Promote);
    }
    // The order of the pushes is the order of the menu. An owner looking at an active member gets
    // Promote, Mute, Remove, Ban.
    actions.push_back(status == "muted" ? MemberAction::Unmute : MemberAction::Mute);
    actions.push_back(MemberAction::Remove);
    actions.push_back(MemberAction::Ban);
    return actions;
}

// The braces fill MemberActionText by position: label, four confirmation fields, done message,
// verb. A field added or moved in the struct shifts them all, and since they are all strings the
// compiler wouldn't notice. The labels of actions that ask for confirmation end in an ellipsis.
MemberActionText memberActionText(MemberAction action, const std::string& name, const std::string& bubble) {
    const std::string ellipsis = "\xE2\x80\xA6";
    switch (action) {
    case MemberAction::Approve:
        return {"Approve " + name, "", "", "", "", "Approved " + name, "approve"};
    case MemberAction::TurnDown:
        return {"Turn down " + name, "", "", "", "", "Turned down " + name, "turn down"};
    case MemberAction::Promote:
        return {"Promote " + name + " to moderator", "", "", "", "", name + " is now a moderator", "promote"};
    case MemberAction::Demote:
        return {"Demote " + name + " to member",    "",      "", "", "",
                name + " is no longer a moderator", "demote"};
    case MemberAction::Mute:
        return {"Mute " + name, "", "", "", "", "Muted " + name, "mute"};
    case MemberAction::Unmute:
        return {"Unmute " + name, "", "", "", "", "Unmuted " + name, "unmute"};
    case MemberAction::Remove:
        return {"Remove " + name + ellipsis,
                "Remove member",
                "Remove " + name + " from " + bubble + "? They can rejoin on this bubble's own terms.",
                "Remove",
                "Cancel",
                "Removed " + name,
                "remove"};
    case MemberAction::Ban:
        return {"Ban " + name + ellipsis,
                "Ban member",
                "Ban " + name + " from " + bubble +
                    "? They will not be able to rejoin, ask to join, or be invited until you lift it.",
                "Ban",
                "Cancel",
                "Banned " + name,
                "ban"};
    case MemberAction::LiftBan:
        // The verb carries its preposition because memberActionError puts the name right after it:
        // "Failed to lift the ban on Ana. Please try again."
        return {"Lift ban on " + name, "", "", "", "", "Lifted the ban on " + name, "lift the ban on"};
    case MemberAction::CancelInvite:
        return {"Cancel the invite for " + name + ellipsis,
                "Cancel invite",
                "Cancel the invite for " + name + "? You can invite them again later.",
                "Cancel invite",
                "Keep invite",
                "Cancelled the invite for " + name,
                "cancel the invite for"};
    }
    // Reached just for a value outside the enum. With no default in the switch, compilers can warn
    // when a new action has no words.
    return {};
}

std::string memberActionError(int status, const std::string& message, const MemberActionText& text,
                              const std::string& name) {
    // For a refused request the service's own reason is passed on; if it gave none, the general
    // sentence below is used.
    if ((status == 400 || status == 403) && !message.empty())
        return message;
    if (status == 404)
        return name + " is no longer in that list.";
    return "Failed to " + text.verb + " " + name + ". Please try again.";
}

} // namespace sonvela::format
