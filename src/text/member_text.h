#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/models/bubble.h"
#include "text/time_text.h"

namespace sonvela::format {

/// What an owner or moderator can do to a member, in the order of the actions menu.
enum class MemberAction : int {
    Approve,
    TurnDown,
    Promote,
    Demote,
    Mute,
    Unmute,
    Remove,
    Ban,
    LiftBan,
    CancelInvite
};

/// The words of one member action; the confirmation fields are empty when it needs none.
struct MemberActionText {
    std::string label;
    std::string confirmTitle;
    std::string confirmMessage;
    std::string confirmButton;
    std::string cancelButton;
    std::string doneMessage;
    std::string verb;
    bool operator==(const MemberActionText&) const = default;
};

/// The member is the bubble's owner or a moderator.
bool isBubbleModerator(const sdk::models::Bubble& bubble);
/// A private bubble whose owner or moderator the member is.
bool canInviteToBubble(const sdk::models::Bubble& bubble);
/// "owner" 2, "mod" 1, else 0.
int bubbleRoleRank(const std::string& role);
/// The "status" query value of a member list filter.
std::string memberStateName(int filter);
/// "Members", "Join requests (3)", …
std::string memberFilterTitle(int filter, unsigned requestCount);
/// The filters offered to this member, in order.
std::vector<int> memberFilters(const sdk::models::Bubble& bubble, unsigned requestCount);
/// The members screen's status line.
std::string memberListHeading(int filter, std::int64_t count);
/// The member's display name.
std::string memberName(const sdk::models::BubbleMember& member);
/// "nightowl, @nightowl, asked 3 hours ago" or "…, moderator".
std::string memberRow(const sdk::models::BubbleMember& member, TimePoint now);
/// The actions the member may take on target.
std::vector<MemberAction> memberActions(const std::optional<std::string>& myRole,
                                        const sdk::models::BubbleMember& target, const std::string& myId);
/// The words of an action on name in bubble.
MemberActionText memberActionText(MemberAction action, const std::string& name, const std::string& bubble);
/// The sentence announced when an action failed.
std::string memberActionError(int status, const std::string& message, const MemberActionText& text,
                              const std::string& name);

} // namespace sonvela::format
