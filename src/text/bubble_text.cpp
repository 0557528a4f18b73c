/*
 * Turns a bubble's fields, and the viewer's role and status in it, into the labels, notices and
 * messages the client shows. The status tests go through hasBubbleStatus, and membershipState
 * reduces role, status and ownership to one state that picks the membership button's label. The
 * functions keep no state, so each result depends only on the arguments and fixed tables or
 * settings.
 */
#include "text/bubble_text.h"

#include "build_settings.h"
#include "text/people_text.h"
#include "text/voxlet_text.h"

namespace sonvela::format {

// A bubble without a status matches nothing, so callers need no check of their own.
bool hasBubbleStatus(const sdk::models::Bubble& bubble, std::string_view status) {
    return bubble.my_status && *bubble.my_status == status;
}

// Any role counts as membership. A muted person counts even without one, because muting stops
// posting but not reading.
bool isBubbleMember(const sdk::models::Bubble& bubble) {
    return bubble.my_role.has_value() || hasBubbleStatus(bubble, "muted");
}

// Codes other than the private-bubble one get the general wording. In both groups a limit of 0 or
// less means the plan allows none, so the advice is to upgrade and not to archive.
std::string planLimitText(const std::string& code, std::int64_t limit) {
    if (code == "BUBBLE_PRIVATE_LIMIT_REACHED") {
        if (limit > 0)
            return "Your plan allows " + countNoun(limit, "approval or private bubble") +
                   ". Archive one to make room, upgrade for more, or set this bubble to public.";
        return "Approval and private bubbles need a paid plan. Upgrade to make one, or set this bubble to "
               "public.";
    }
    if (limit > 0)
        return "Your plan allows " + countNoun(limit, "bubble") +
               ". Archive one to make room, or upgrade for more.";
    return "Your plan does not allow any bubbles. Upgrade to make one.";
}

// The base must come without a trailing slash, since one is added here: id "x7" gives the base
// followed by "/b/x7".
std::string bubbleShareLink(std::string_view base, const std::string& publicId) {
    return std::string(base) + "/b/" + publicId;
}

std::string bubbleShareLink(const std::string& publicId) {
    return bubbleShareLink(build::kLinkBase, publicId);
}

std::string bubbleLoadError(int status, const std::string& message) {
    // A 404 drops both the message and the F5 hint, as trying again would not bring the bubble
    // back.
    if (status == 404)
        return "This bubble isn't available. It may have been closed or removed.";
    // The full stop is added here, so the message should not end in one: "Timed out" gives
    // "Couldn't load this bubble: Timed out. Press F5 to try again."
    return "Couldn't load this bubble: " + message + ". Press F5 to try again.";
}

std::string bubbleRowLabel(const sdk::models::Bubble& bubble, TimePoint now, bool invitation) {
    std::string row = trim(bubble.name);
    if (invitation)
        row += ", invited";
    row += ", " + countNoun(bubble.member_count, "member");
    if (bubble.owner)
        row += ", by " + displayNameOf(*bubble.owner);
    // The last post is left out both when there is no timestamp and when it cannot be parsed.
    if (bubble.newest_post_at)
        if (const auto newest = parseTimestamp(*bubble.newest_post_at))
            row += ", last post " + relativeTimeText(*newest, now);
    return row;
}

// Returns a reference into the table. The loop variable has to stay a reference too, or the result
// would point at a copy that is gone after the loop.
const VisibilityInfo& visibilityInfo(std::string_view key) {
    for (const auto& info : bubbleVisibilities)
        if (info.key == key)
            return info;
    // An unknown key falls back to the first entry, so the table must never be empty.
    return bubbleVisibilities[0];
}

std::string bubbleSummary(const sdk::models::Bubble& bubble) {
    std::string text;
    appendLine(text, trim(bubble.name));
    if (bubble.owner)
        appendLine(text,
                   "A bubble by " + displayNameOf(*bubble.owner) + " (@" + bubble.owner->username + ")");
    const VisibilityInfo& visibility = visibilityInfo(bubble.visibility);
    std::string line = std::string(visibility.word) + " bubble";
    // Only the owner gets the explanation of what the visibility means; others see just the word,
    // followed by "bubble".
    if (bubble.is_owner)
        line += ": " + std::string(visibility.explanation);
    appendLine(text, line);
    appendLine(text, countNoun(bubble.member_count, "member"));
    if (bubble.description)
        appendLine(text, trim(*bubble.description));

    // An absent role becomes an empty string and matches no role below. The first match wins, so a
    // status line appears only when no role line applies; with neither, the summary ends without
    // one.
    const std::string role = bubble.my_role.value_or("");
    if (bubble.is_owner || role == "owner")
        appendLine(text, "You own this bubble.");
    else if (role == "mod")
        appendLine(text, "You're a moderator.");
    else if (role == "member")
        appendLine(text, "You're a member.");
    else if (hasBubbleStatus(bubble, "muted"))
        appendLine(text, "You're muted here: you can read and listen, but not post.");
    else if (hasBubbleStatus(bubble, "banned"))
        appendLine(text, "You're banned from this bubble.");
    else if (hasBubbleStatus(bubble, "pending"))
        appendLine(text, "Your request is pending approval.");
    else if (hasBubbleStatus(bubble, "invited"))
        appendLine(text, "You're invited to this bubble.");
    return text;
}

// Nullopt means no notice is needed in place of the posts: the bubble is public, or the viewer
// owns it or is active or muted in it.
std::optional<BubbleNotice> bubbleFeedNotice(const sdk::models::Bubble& bubble) {
    if (bubble.visibility == "public" || bubble.is_owner || hasBubbleStatus(bubble, "active") ||
        hasBubbleStatus(bubble, "muted"))
        return std::nullopt;
    // Pending and invited are tested before visibility. Otherwise an invited person in an
    // "approval" bubble would be told to request to join.
    if (hasBubbleStatus(bubble, "pending"))
        return BubbleNotice{"Your request is pending approval",
                            "You'll see posts here once a moderator approves your request."};
    if (hasBubbleStatus(bubble, "invited"))
        return BubbleNotice{"You're invited to this bubble", "Join to see posts."};
    if (bubble.visibility == "approval")
        return BubbleNotice{"Request to join to see posts",
                            "Posts in this bubble are visible to members only."};
    return BubbleNotice{"This bubble is invite only", "Posts are visible to members only."};
}

// An invitation skips the approval step, so an invited person sees "Join" even where others must
// request.
std::string joinButtonLabel(const sdk::models::Bubble& bubble) {
    return bubble.visibility == "approval" && !hasBubbleStatus(bubble, "invited") ? "Request to join"
                                                                                  : "Join";
}

BubbleMembership membershipState(const sdk::models::Bubble& bubble) {
    // This has to come before the membership test: a pending person without a role would otherwise
    // count as NotMember and be offered "Join" instead of "Cancel request".
    if (hasBubbleStatus(bubble, "pending"))
        return BubbleMembership::Requested;
    if (!isBubbleMember(bubble))
        return BubbleMembership::NotMember;
    if (bubble.is_owner)
        return BubbleMembership::Owner;
    // Having passed isBubbleMember without a role, the person must be muted, and so can still
    // leave like any member.
    if (!bubble.my_role)
        return BubbleMembership::Member;
    return *bubble.my_role == "owner" ? BubbleMembership::Owner : BubbleMembership::Member;
}

std::string membershipButtonLabel(const sdk::models::Bubble& bubble) {
    switch (membershipState(bubble)) {
    case BubbleMembership::NotMember:
        return joinButtonLabel(bubble);
    case BubbleMembership::Requested:
        return "Cancel request";
    case BubbleMembership::Member:
        return "Leave bubble";
    case BubbleMembership::Owner:
        // An owner can neither join nor leave, so the label is empty.
        return {};
    }
    return {};
}

// Meant for the bubble as it stands after joining: a status of "pending" means that approval is
// still awaited.
std::string joinedText(const sdk::models::Bubble& bubble) {
    return hasBubbleStatus(bubble, "pending") ? std::string("Request sent") : "Joined " + trim(bubble.name);
}

// Takes the visibility being switched to. Anything other than "approval" or "private" gets the
// public wording.
std::string visibilityChangeText(const std::string& visibility) {
    if (visibility == "approval")
        return "People will still find this bubble, but only members will read its posts, and joining will "
               "need your "
               "approval. Its current members stay.";
    if (visibility == "private")
        return "This bubble will disappear from search and browsing, and only people you invite will get in. "
               "Its "
               "current members stay.";
    return "Anyone will be able to find this bubble, read it, and join it. Its current members stay.";
}

} // namespace sonvela::format
