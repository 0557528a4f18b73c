/*
 * Builds the requests for following, blocking, follow requests and the two follow lists. Paths
 * that name a profile or a requester go through one local helper that fills the id; the builders
 * then add a body or paging if needed. Opposite actions on a profile share a path and differ only
 * in the verb, while accepting and declining have paths of their own.
 */
#include "sdk/requests/follow_requests.h"

#include "sdk/models/follow.h"

namespace sonvela::sdk {

namespace {

Request withPathParam(const char* method, const char* path, const char* placeholder, const std::string& id) {
    Request request = makeRequest(method, path);
    request.setPathParam(placeholder, id);
    return request;
}

} // namespace

// The default-constructed record still goes through setBody, so this POST is given a body, unlike
// blockRequest, which sets none.
Request followRequest(const std::string& id) {
    Request request = withPathParam("POST", "/profiles/{id}/follow", "{id}", id);
    setBody(request, models::FollowProfileRequest{});
    return request;
}

Request unfollowRequest(const std::string& id) {
    return withPathParam("DELETE", "/profiles/{id}/follow", "{id}", id);
}

Request blockRequest(const std::string& id) {
    return withPathParam("POST", "/profiles/{id}/block", "{id}", id);
}

Request unblockRequest(const std::string& id) {
    return withPathParam("DELETE", "/profiles/{id}/block", "{id}", id);
}

Request listFollowRequestsRequest(const FollowRequestsQuery& query) {
    Request request = makeRequest("GET", "/follows/requests");
    addQuery(request, "limit", query.limit);
    addQuery(request, "offset", query.offset);
    return request;
}

Request acceptFollowRequestRequest(const std::string& requesterId) {
    return withPathParam("POST", "/follows/requests/{requester_id}/accept", "{requester_id}", requesterId);
}

Request declineFollowRequestRequest(const std::string& requesterId) {
    return withPathParam("POST", "/follows/requests/{requester_id}/decline", "{requester_id}", requesterId);
}

// Any kind other than Following selects the followers path. Limit and offset are plain integers
// here, so there is no "not given" state as in FollowRequestsQuery. Following with id "p1", limit
// 20 and offset 40 gives "/profiles/p1/following" with limit=20 and offset=40.
Request followListRequest(FollowListKind kind, const std::string& id, std::int64_t limit,
                          std::int64_t offset) {
    Request request = withPathParam(
        "GET", kind == FollowListKind::Following ? "/profiles/{id}/following" : "/profiles/{id}/followers",
        "{id}", id);
    addQuery(request, "limit", limit);
    addQuery(request, "offset", offset);
    return request;
}

} // namespace sonvela::sdk
