/*
 * Builds the names, rows, counts and status lines for people, follows and comment subscriptions.
 * Full names go through trimmedOrEmpty first, so a missing name and a blank one fall back alike to
 * the username. The two followStatusOf overloads reduce their models to the same three words,
 * which the button label, the list row and the profile header turn into text. Functions that
 * depend on time take now from the caller, so one call chain works with one instant.
 */
#include "text/people_text.h"

#include "text/length_limits.h"

#include <fmt/format.h>

#include "text/voxlet_text.h"

namespace sonvela::format {
namespace {

std::string trimmedOrEmpty(const std::optional<std::string>& text) {
    return text ? trim(*text) : std::string();
}

} // namespace

std::string nameOrHandle(const std::optional<std::string>& fullName, const std::string& username) {
    std::string name = trimmedOrEmpty(fullName);
    return name.empty() ? "@" + username : name;
}

std::string nameWithHandle(const std::optional<std::string>& fullName, const std::string& username) {
    const std::string name = shownText(trimmedOrEmpty(fullName), kShownNameLimit);
    const std::string handle = "@" + shownText(username, kShownNameLimit);
    return name.empty() ? handle : name + ", " + handle;
}

// A true is_following wins over follow_status, so an entry carrying both reads as following. A
// missing flag counts as not following here, and a status other than "pending" ends as "none".
std::string followStatusOf(const sdk::models::FollowListEntry& entry) {
    if (entry.is_following.value_or(false))
        return "following";
    if (entry.follow_status == "pending")
        return "pending";
    return "none";
}

std::string followStatusOf(const std::optional<sdk::models::RelationshipStatus>& relationship) {
    if (!relationship)
        return "none";
    if (relationship->is_following)
        return "following";
    if (relationship->follow_status == "pending")
        return "pending";
    return "none";
}

// Expects a word from followStatusOf; anything besides the two tested words gets a follow label.
std::string followButtonLabel(const std::string& status, bool requiresApproval) {
    if (status == "following")
        return "Unfollow";
    if (status == "pending")
        return "Cancel follow request";
    return requiresApproval ? "Request to follow" : "Follow";
}

std::string followListRow(const sdk::models::FollowListEntry& entry, bool isMe) {
    std::string name = trimmedOrEmpty(entry.full_name);
    if (name.empty())
        name = entry.username;
    if (isMe)
        return name + ", you";
    // A missing flag differs from false: the row then says nothing about following, while false
    // leads on to Requested or Not following.
    if (!entry.is_following)
        return name;
    const std::string status = followStatusOf(entry);
    if (status == "following")
        return name + ", Following";
    if (status == "pending")
        return name + ", Requested";
    return name + ", Not following";
}

std::string followRequestRow(const sdk::models::FollowRequestEntry& entry, TimePoint now) {
    std::string row = nameWithHandle(entry.full_name, entry.username);
    // A time that can't be parsed only drops the "asked" part; the row still names the person.
    if (const auto asked = parseTimestamp(entry.requested_at))
        row += ", asked " + relativeTimeText(*asked, now);
    return row;
}

std::string followerCount(std::int64_t n) {
    return countNoun(n, "follower");
}

std::string followingCount(std::int64_t n) {
    return fmt::format("{} following", n);
}

std::string followCountText(bool followingList, std::int64_t n) {
    if (followingList)
        return n != 0 ? "Following " + peopleCount(n) : std::string("Not following anyone");
    return n != 0 ? followerCount(n) : std::string("No followers yet");
}

std::string followRequestsCount(std::int64_t n) {
    return n != 0 ? countNoun(n, "follow request")
                  : std::string("No follow requests. People who ask to follow you appear here.");
}

std::string morePeople(std::int64_t n) {
    if (n == 0)
        return "No more people";
    if (n == 1)
        return "1 more person";
    return fmt::format("{} more people", n);
}

void appendLine(std::string& text, const std::string& line) {
    if (line.empty())
        return;
    if (!text.empty())
        text += '\n';
    text += line;
}

std::string profileSummary(const sdk::models::ProfileDetail& profile, const ProfileSummaryContext& context) {
    std::string text;
    // This line holds at least the "@" of the handle, so text is not empty from here on and the
    // bio's blank line has something above it.
    appendLine(text, nameWithHandle(profile.full_name, profile.username) + (context.isMe ? " (you)" : ""));
    for (const auto& note : context.notes)
        appendLine(text, note);
    if (profile.pronouns && !profile.pronouns->empty())
        appendLine(text, "Pronouns: " + shownText(*profile.pronouns, kShownNameLimit));
    if (context.counts)
        appendLine(text,
                   followerCount(context.counts->first) + ", " + followingCount(context.counts->second));
    // Blocking and "Follows you" are reported whenever a relationship is loaded; showFollowState
    // holds back just the member's own side.
    if (context.relationship) {
        if (context.relationship->is_blocked)
            appendLine(text, "You've blocked this person");
        if (context.showFollowState) {
            const std::string status = followStatusOf(context.relationship);
            if (status == "following")
                appendLine(text, "You follow them");
            if (status == "pending")
                appendLine(text, "You've asked to follow them");
        }
        if (context.relationship->is_followed_by)
            appendLine(text, "Follows you");
    }
    if (const auto joined = parseTimestamp(profile.created_at))
        appendLine(text, "Joined " + relativeTimeText(*joined, context.now));
    if (profile.website && !profile.website->empty())
        appendLine(text, "Website: " + shownText(*profile.website, kShownNameLimit));
    // The bio doesn't go through appendLine because it takes two line breaks: one ends the header,
    // the other leaves an empty line.
    const std::string bio = shownText(trimmedOrEmpty(profile.bio), kShownFreeTextLimit);
    if (!bio.empty())
        text += "\n\n" + bio;
    return text;
}

std::optional<TimePoint> snoozeEnd(const std::optional<sdk::models::CommentSubscription>& subscription,
                                   TimePoint now) {
    if (!subscription || !subscription->muted_until)
        return std::nullopt;
    const auto until = parseTimestamp(*subscription->muted_until);
    // The end must be strictly later than now: a snooze ending at this very instant is over, and a
    // time that doesn't parse counts as no snooze.
    if (until && *until > now)
        return until;
    return std::nullopt;
}

int commentNotificationsState(const std::optional<sdk::models::CommentSubscription>& subscription,
                              TimePoint now) {
    if (!subscription)
        return SubscriptionOff;
    // Tested before the muted flag, so a running snooze wins over it. With muted set and an end
    // one hour ahead the state is 2; once that hour has passed, the same subscription gives 3.
    if (snoozeEnd(subscription, now))
        return SubscriptionSnoozed;
    return subscription->muted ? SubscriptionMuted : SubscriptionOn;
}

std::string commentNotificationsText(const std::optional<sdk::models::CommentSubscription>& subscription,
                                     TimePoint now) {
    switch (commentNotificationsState(subscription, now)) {
    case SubscriptionOff:
        return "off";
    case SubscriptionSnoozed:
        // The dereference relies on the state having come from the same subscription and the same
        // now, for which snoozeEnd returned a value.
        return "snoozed until " + untilTime(*snoozeEnd(subscription, now), now);
    case SubscriptionMuted:
        return "muted";
    default:
        return "on";
    }
}

} // namespace sonvela::format
