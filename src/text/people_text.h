#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/models/comment.h"
#include "sdk/models/follow.h"
#include "sdk/models/profile.h"
#include "text/time_text.h"

namespace sonvela::format {

/// What the profile header knows besides the profile.
struct ProfileSummaryContext {
    bool isMe = false;
    std::vector<std::string> notes;
    std::optional<std::pair<std::int64_t, std::int64_t>> counts; ///< followers, following
    std::optional<sdk::models::RelationshipStatus> relationship;
    bool showFollowState = false;
    TimePoint now{};
};

/// Trimmed full name, else "@" and the username.
std::string nameOrHandle(const std::optional<std::string>& fullName, const std::string& username);
/// "Night Owl, @nightowl", or "@nightowl" without a full name.
std::string nameWithHandle(const std::optional<std::string>& fullName, const std::string& username);
/// "following", "pending" or "none".
std::string followStatusOf(const sdk::models::FollowListEntry& entry);
/// "following", "pending" or "none"; "none" when the relationship is not loaded.
std::string followStatusOf(const std::optional<sdk::models::RelationshipStatus>& relationship);
/// "Unfollow", "Cancel follow request", "Request to follow" or "Follow".
std::string followButtonLabel(const std::string& status, bool requiresApproval);
/// A followers or following list row.
std::string followListRow(const sdk::models::FollowListEntry& entry, bool isMe);
/// "Night Owl, @nightowl, asked 2 days ago".
std::string followRequestRow(const sdk::models::FollowRequestEntry& entry, TimePoint now);
/// "1 follower", "12 followers".
std::string followerCount(std::int64_t n);
/// "3 following".
std::string followingCount(std::int64_t n);
/// The status line of a follow list.
std::string followCountText(bool followingList, std::int64_t n);
/// The status line of the follow requests list.
std::string followRequestsCount(std::int64_t n);
/// Spoken after a further page of a people list arrives.
std::string morePeople(std::int64_t n);
/// The lines of a profile header, joined by "\n".
std::string profileSummary(const sdk::models::ProfileDetail& profile, const ProfileSummaryContext& context);
/// Appends a non-empty line, after "\n" when text is not empty.
void appendLine(std::string& text, const std::string& line);
/// The end of a comment-notification snooze still ahead of now.
std::optional<TimePoint> snoozeEnd(const std::optional<sdk::models::CommentSubscription>& subscription,
                                   TimePoint now);
/// The values of commentNotificationsState.
enum CommentNotificationsStates : int {
    SubscriptionOff = 0,
    SubscriptionOn = 1,
    SubscriptionSnoozed = 2,
    SubscriptionMuted = 3
};
/// 0 off, 1 on, 2 snoozed, 3 muted.
int commentNotificationsState(const std::optional<sdk::models::CommentSubscription>& subscription,
                              TimePoint now);
/// "off", "on", "snoozed until …" or "muted".
std::string commentNotificationsText(const std::optional<sdk::models::CommentSubscription>& subscription,
                                     TimePoint now);

} // namespace sonvela::format
