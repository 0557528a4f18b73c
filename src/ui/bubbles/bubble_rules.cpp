/*
 * Turns bubble data, counts and service errors into the states, sentences and request bodies that
 * bubble pages work with, without opening a window or sending a request. The functions keep no
 * state between calls. Only takeBubblePage changes an argument, appending to the caller's rows;
 * the others hand back a new value.
 */
#include "ui/bubbles/bubble_rules.h"

#include "text/bubble_text.h"
#include "text/member_text.h"
#include "text/time_text.h"

#include <algorithm>
#include <set>

namespace sonvela::ui {

// Each flag that offers something needs a signed-in viewer, except copyLink, which goes by
// visibility alone.
BubblePageState bubblePageState(const sdk::models::Bubble& bubble, bool signedIn,
                                std::int64_t pendingRequests) {
    BubblePageState s;
    const bool member = format::isBubbleMember(bubble);
    s.membershipLabel = format::membershipButtonLabel(bubble);
    s.membership = signedIn && !s.membershipLabel.empty();
    s.decline = signedIn && format::hasBubbleStatus(bubble, "invited");
    s.post = signedIn && bubble.my_role.has_value();
    s.members = signedIn && member;
    s.membersLabel = pendingRequests > 0 ? "Members, " + format::countNoun(pendingRequests, "join request")
                                         : std::string("Members");
    s.invite = signedIn && format::canInviteToBubble(bubble);
    s.edit = signedIn && bubble.is_owner;
    s.copyLink = bubble.visibility != "private";
    s.report = signedIn && !bubble.is_owner;
    s.notify = signedIn && member;
    s.notifyChecked = bubble.notify_new_posts.value_or(false);
    if (const auto notice = format::bubbleFeedNotice(bubble)) {
        s.lock = notice->title + ". " + notice->text;
        if (!signedIn)
            s.lock += " Sign in to join this bubble. Use File, Sign in.";
    }
    // Notice and feed exclude each other: any notice leaves lock non-empty, because the separator
    // is added even between empty parts.
    s.showFeed = s.lock.empty();
    return s;
}

std::size_t takeBubblePage(std::vector<sdk::models::Bubble>& rows,
                           const std::vector<sdk::models::Bubble>& page, bool reset) {
    if (reset)
        rows.clear();
    // Popularity moves between requests, so a bubble may come again on a later page.
    std::set<std::string> listed;
    for (const auto& b : rows)
        listed.insert(b.public_id);
    const std::size_t before = rows.size();
    // The insert fails for an id already listed, which also drops a repeat within the page itself.
    // Rows A, B and a page of B, C, C add only C and return 1.
    for (const auto& b : page)
        if (listed.insert(b.public_id).second)
            rows.push_back(b);
    return rows.size() - before;
}

std::string browseStatus(std::size_t count, bool hasMore) {
    // An empty list gets this sentence even when hasMore is true.
    if (count == 0)
        return "No bubbles to show yet.";
    return format::countNoun(static_cast<std::int64_t>(count), "bubble") +
           (hasMore ? ", more available" : "");
}

std::string moreBubblesText(std::size_t added) {
    if (added == 0)
        return "No more bubbles";
    return std::to_string(added) + (added == 1 ? " more bubble" : " more bubbles");
}

std::string myBubblesStatus(std::size_t count) {
    if (count == 0)
        return "You're not in any bubbles yet. A bubble is a community with its own feed of voxlets. Use "
               "Browse bubbles to find one to join, or New bubble to start one.";
    return format::countNoun(static_cast<std::int64_t>(count), "bubble");
}

sdk::models::CreateBubbleRequest bubbleCreateBody(const std::string& name, const std::string& description,
                                                  const std::string& visibility) {
    sdk::models::CreateBubbleRequest body;
    body.name = name;
    body.visibility = visibility;
    // An empty description leaves the optional field unset instead of storing an empty string.
    if (!description.empty())
        body.description = description;
    return body;
}

sdk::models::UpdateBubbleRequest bubbleUpdateBody(const std::string& name, const std::string& description,
                                                  const std::string& visibility) {
    sdk::models::UpdateBubbleRequest body;
    body.name = name;
    body.visibility = visibility;
    if (!description.empty())
        body.description = description;
    return body;
}

// Only a 400 is shown in the service's words, and only if it has any: 400 with "Name too long"
// gives that text, 500 with the same text gives the fallback.
std::string bubbleSaveError(int status, const std::string& message, const std::string& fallback) {
    return status == 400 && !message.empty() ? message : fallback;
}

// A 404 is tested first and replaces whatever message came with it. A 409 with an empty message
// falls through to the fallback.
std::string bubbleActionError(int status, const std::string& message, const std::string& fallback) {
    if (status == 404)
        return "This bubble is no longer available.";
    if ((status == 400 || status == 403 || status == 409) && !message.empty())
        return message;
    return fallback;
}

// Any value other than the two tested, an unknown one included, gives 0, so the result is always
// between 0 and 2.
int bubbleVisibilityIndex(const std::string& visibility) {
    if (visibility == "approval")
        return 1;
    if (visibility == "private")
        return 2;
    return 0;
}

// One success is named, several are counted, and each failure follows in full. Ann invited and one
// failure "Couldn't invite Bo: full" give "Invited Ann. Couldn't invite Bo: full" with interrupt
// set. With both lists empty the text is empty and interrupt stays off.
InviteSummary inviteSummary(const std::vector<std::string>& invited,
                            const std::vector<std::string>& failures) {
    InviteSummary out;
    if (invited.size() == 1)
        out.text = "Invited " + invited.front();
    else if (invited.size() > 1)
        out.text = "Invited " + format::peopleCount(static_cast<std::int64_t>(invited.size()));
    for (const auto& failure : failures)
        out.text += (out.text.empty() ? "" : ". ") + failure;
    out.interrupt = !failures.empty();
    return out;
}

} // namespace sonvela::ui
