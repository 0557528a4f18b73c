/*
 * Builds the requests of the bubble screens without sending them. Calls on a single bubble start
 * in onBubble, which fills the bubble's id into the path; query pairs, a body or a member's id are
 * added afterwards. The JSON bodies come from the request models, whose headers are included here
 * because the builders' own header only forward-declares them.
 */
#include "sdk/requests/bubble_requests.h"

#include "sdk/models/bubble.h"
#include "sdk/models/create_requests.h"
#include "sdk/models/update_requests.h"

#include <nlohmann/json.hpp>

namespace sonvela::sdk {

namespace {

// A refused id doesn't stop the builder: the request is returned as usual and carries the error in
// its refused member.
Request onBubble(std::string method, std::string pathTemplate, const std::string& publicId) {
    Request request = makeRequest(std::move(method), std::move(pathTemplate));
    request.setPathParam("{public_id}", publicId);
    return request;
}

} // namespace

Request listBubblesRequest(const std::optional<std::string>& cursor, std::optional<std::int64_t> limit,
                           const std::optional<std::string>& sort) {
    Request request = makeRequest("GET", "/bubbles");
    // An unset optional adds no pair, so with only a limit of 20 the target becomes
    // "/bubbles?limit=20".
    addQuery(request, "cursor", cursor);
    addQuery(request, "limit", limit);
    addQuery(request, "sort", sort);
    return request;
}

Request myBubbleInvitesRequest() {
    return makeRequest("GET", "/bubbles/invites");
}

Request bubbleMembersRequest(const std::string& publicId, const std::string& status) {
    Request request = onBubble("GET", "/bubbles/{public_id}/members", publicId);
    addQuery(request, "status", status);
    return request;
}

Request joinBubbleRequest(const std::string& publicId) {
    return onBubble("POST", "/bubbles/{public_id}/join", publicId);
}

Request leaveBubbleRequest(const std::string& publicId) {
    return onBubble("DELETE", "/bubbles/{public_id}/join", publicId);
}

Request bubbleNotificationsRequest(const std::string& publicId, bool on) {
    Request request = onBubble("PATCH", "/bubbles/{public_id}/members/me/notifications", publicId);
    setBody(request, models::UpdateBubbleNotificationsRequest{on});
    return request;
}

Request createBubbleRequest(const models::CreateBubbleRequest& body) {
    Request request = makeRequest("POST", "/bubbles");
    setBody(request, body);
    return request;
}

Request updateBubbleRequest(const std::string& publicId, const models::UpdateBubbleRequest& body) {
    Request request = onBubble("PATCH", "/bubbles/{public_id}", publicId);
    // This has to run before the null is written: it replaces the whole body, and until then the
    // optional dereferenced below is empty.
    setBody(request, body);
    // The writer leaves absent members out; the service clears a description only on an explicit null.
    if (!body.description)
        (*request.body)["description"] = nullptr;
    return request;
}

Request archiveBubbleRequest(const std::string& publicId) {
    return onBubble("POST", "/bubbles/{public_id}/archive", publicId);
}

Request inviteToBubbleRequest(const std::string& publicId, const std::string& userId) {
    Request request = onBubble("POST", "/bubbles/{public_id}/invites", publicId);
    setBody(request, models::InviteToBubbleRequest{userId});
    return request;
}

Request memberActionRequest(MemberRequest action, const std::string& publicId, const std::string& userId) {
    const char* verb = "";
    // A new action needs its own case here, since without one the verb stays empty and the request
    // becomes a DELETE on the member.
    switch (action) {
    case MemberRequest::Approve:
        verb = "approve";
        break;
    case MemberRequest::Reject:
        verb = "reject";
        break;
    case MemberRequest::Promote:
        verb = "promote";
        break;
    case MemberRequest::Demote:
        verb = "demote";
        break;
    case MemberRequest::Mute:
        verb = "mute";
        break;
    case MemberRequest::Unmute:
        verb = "unmute";
        break;
    case MemberRequest::Ban:
        verb = "ban";
        break;
    case MemberRequest::Unban:
        verb = "unban";
        break;
    // Neither action sets a verb, so both give the same request.
    case MemberRequest::Remove:
    case MemberRequest::CancelInvite:
        break;
    }
    // The empty verb selects the DELETE form. Ban on bubble "b1" and member "u2" gives POST
    // "/bubbles/b1/members/u2/ban"; Remove gives DELETE "/bubbles/b1/members/u2".
    const bool removes = *verb == '\0';
    Request request = onBubble(removes ? "DELETE" : "POST",
                               removes ? "/bubbles/{public_id}/members/{user_id}"
                                       : std::string("/bubbles/{public_id}/members/{user_id}/") + verb,
                               publicId);
    // onBubble has filled only the bubble's id. If that one was refused, its error stays, whatever
    // this call finds.
    request.setPathParam("{user_id}", userId);
    return request;
}

Request searchBubblesRequest(const std::string& query, std::optional<std::int64_t> limit) {
    Request request = makeRequest("GET", "/search/bubbles");
    // The search text is a plain string, so an empty one is still sent as "q="; only the limit can
    // be left out.
    addQuery(request, "q", query);
    addQuery(request, "limit", limit);
    return request;
}

} // namespace sonvela::sdk
