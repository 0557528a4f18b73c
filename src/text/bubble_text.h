#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/models/bubble.h"
#include "text/time_text.h"

namespace sonvela::format {

/// One visibility of a bubble with its words.
struct VisibilityInfo {
    std::string_view key;
    std::string_view word;
    std::string_view explanation;
};

/// The three visibilities, in the order the bubble form offers them.
inline constexpr std::array<VisibilityInfo, 3> bubbleVisibilities = {{
    {"public", "Public", "Anyone can find, view, and join this bubble."},
    {"approval", "Approval", "Anyone can find it; you approve who joins."},
    {"private", "Private", "Hidden from discovery. Invite only."},
}};

/// What stands in place of a feed the member may not read.
struct BubbleNotice {
    std::string title;
    std::string text;
    bool operator==(const BubbleNotice&) const = default;
};

/// The member's standing in a bubble.
enum class BubbleMembership { NotMember = 0, Requested = 1, Member = 2, Owner = 3 };

/// The sentence for a save the plan's limit refused.
std::string planLimitText(const std::string& code, std::int64_t limit);
/// The share link of a bubble; base is the share site's address without a trailing slash.
std::string bubbleShareLink(const std::string& publicId);
/// The same on a given base.
std::string bubbleShareLink(std::string_view base, const std::string& publicId);
/// The sentence for a bubble that failed to load.
std::string bubbleLoadError(int status, const std::string& message);
/// A bubble list row.
std::string bubbleRowLabel(const sdk::models::Bubble& bubble, TimePoint now, bool invitation);
/// The lines at the top of a bubble's page.
std::string bubbleSummary(const sdk::models::Bubble& bubble);
/// The visibility's row, the public one when the key is unknown.
const VisibilityInfo& visibilityInfo(std::string_view key);
/// The notice in place of the feed, when the member may not read it.
std::optional<BubbleNotice> bubbleFeedNotice(const sdk::models::Bubble& bubble);
/// "Join" or "Request to join".
std::string joinButtonLabel(const sdk::models::Bubble& bubble);
/// The member's standing.
BubbleMembership membershipState(const sdk::models::Bubble& bubble);
/// The membership button's label; empty for owners.
std::string membershipButtonLabel(const sdk::models::Bubble& bubble);
/// Announced after joining.
std::string joinedText(const sdk::models::Bubble& bubble);
/// A role, or a muted membership.
bool isBubbleMember(const sdk::models::Bubble& bubble);
/// my_status equals status.
bool hasBubbleStatus(const sdk::models::Bubble& bubble, std::string_view status);
/// What a change to this visibility means for the bubble.
std::string visibilityChangeText(const std::string& visibility);

} // namespace sonvela::format
