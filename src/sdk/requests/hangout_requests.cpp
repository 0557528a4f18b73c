/*
 * Builds the requests for listing, creating and running hangouts. Calls on one hangout go through
 * a local helper that fills its id into the path, and those that carry data then wrap their
 * arguments in a model record for setBody. Several of these records are filled by position, so the
 * order of their members matters here. Listing and creating have no id and start from makeRequest.
 */
#include "sdk/requests/hangout_requests.h"

#include "sdk/models/create_requests.h"
#include "sdk/models/hangout.h"
#include "sdk/models/hangout_requests.h"
#include "sdk/models/room_token.h"
#include "sdk/models/update_requests.h"

#include <nlohmann/json.hpp>

namespace sonvela::sdk {
namespace {

// Every template passed in must contain "{id}".
Request hangoutRequest(std::string method, const std::string& pathTemplate, const std::string& hangoutId) {
    auto request = makeRequest(std::move(method), pathTemplate);
    request.setPathParam("{id}", hangoutId);
    return request;
}

} // namespace

// A default query sends visibility=public, status=open and limit=50, with no owner_id or offset.
// To drop one of those filters a caller must reset the member to std::nullopt, since leaving it
// alone keeps the default.
Request hangoutListRequest(const HangoutListQuery& query) {
    auto request = makeRequest("GET", "/hangouts");
    addQuery(request, "visibility", query.visibility);
    addQuery(request, "status", query.status);
    addQuery(request, "owner_id", query.ownerId);
    addQuery(request, "limit", query.limit);
    addQuery(request, "offset", query.offset);
    return request;
}

Request hangoutPeekRequest(const std::string& hangoutId) {
    return hangoutRequest("GET", "/hangouts/{id}/peek", hangoutId);
}

Request createHangoutRequest(const models::CreateHangoutRequest& body) {
    auto request = makeRequest("POST", "/hangouts");
    setBody(request, body);
    return request;
}

Request hangoutDetailsRequest(const std::string& hangoutId) {
    return hangoutRequest("GET", "/hangouts/{id}", hangoutId);
}

// The record is left at its defaults, but setBody is still called so that the POST is given a
// body.
Request hangoutTokenRequest(const std::string& hangoutId) {
    auto request = hangoutRequest("POST", "/hangouts/{id}/token", hangoutId);
    setBody(request, models::IssueTokenRequest{});
    return request;
}

Request closeHangoutRequest(const std::string& hangoutId) {
    return hangoutRequest("POST", "/hangouts/{id}/close", hangoutId);
}

Request hangoutStateRequest(const std::string& hangoutId) {
    return hangoutRequest("GET", "/hangouts/{id}/state", hangoutId);
}

Request hangoutMembershipsRequest(const std::string& hangoutId) {
    return hangoutRequest("GET", "/hangouts/{id}/memberships", hangoutId);
}

Request hangoutChatRequest(const std::string& hangoutId, const std::string& content) {
    auto request = hangoutRequest("POST", "/hangouts/{id}/chat", hangoutId);
    setBody(request, models::SendHangoutChatRequest{content});
    return request;
}

// The target stays std::nullopt when the call concerns the member's own hand.
Request hangoutHandRequest(const std::string& hangoutId, const std::string& state,
                           const std::optional<std::string>& target) {
    auto request = hangoutRequest("POST", "/hangouts/{id}/hand", hangoutId);
    setBody(request, models::SetHandRequest{state, target});
    return request;
}

// The action becomes the last part of the path template, so it must be the exact path word: "kick"
// gives "/hangouts/{id}/kick" before the id is filled in. It is joined to the template as it
// stands, not passed through setPathParam.
Request hangoutTargetRequest(const std::string& hangoutId, const std::string& action,
                             const std::string& target) {
    auto request = hangoutRequest("POST", "/hangouts/{id}/" + action, hangoutId);
    setBody(request, models::HangoutTargetRequest{target});
    return request;
}

Request hangoutBanRequest(const std::string& hangoutId, const std::string& target,
                          std::optional<std::int64_t> minutes) {
    auto request = hangoutRequest("POST", "/hangouts/{id}/ban", hangoutId);
    // Filled by position: the minutes come first, the second member is left unset, and the target
    // is third. Reordering the record's members would mean changing this line too.
    setBody(request, models::HangoutBanRequest{minutes, std::nullopt, target});
    return request;
}

Request hangoutRoleRequest(const std::string& hangoutId, const std::string& target, const std::string& role) {
    auto request = hangoutRequest("PUT", "/hangouts/{id}/role", hangoutId);
    // The record takes the role first, although this function's parameters put the target first.
    // Both are strings, so a swap would still compile and send each value under the other's name.
    setBody(request, models::SetHangoutRoleRequest{role, target});
    return request;
}

// Both values stay optional up to the body, so changing only the title means passing std::nullopt
// for the description. An empty string is a given value, not a missing one.
Request editHangoutRequest(const std::string& hangoutId, const std::optional<std::string>& title,
                           const std::optional<std::string>& description) {
    auto request = hangoutRequest("PATCH", "/hangouts/{id}", hangoutId);
    models::UpdateHangoutRequest body;
    body.title = title;
    body.description = description;
    setBody(request, body);
    return request;
}

} // namespace sonvela::sdk
