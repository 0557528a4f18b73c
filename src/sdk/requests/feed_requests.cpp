/*
 * Builds the requests for the voxlet feeds and the bookmarks list. A feed builder first makes a
 * GET request, with an id in its path where the feed belongs to one profile or bubble, and then
 * passes it through a shared step that adds the cursor paging. Bookmarks page by offset instead
 * and add their own pairs.
 */
#include "sdk/requests/feed_requests.h"

namespace sonvela::sdk {

namespace {
// Takes the request by value, so a caller can hand over a fresh temporary and get the finished
// request back. A pair added here reaches all six cursor-paged feeds at once.
Request cursorRequest(Request request, const CursorQuery& query) {
    addQuery(request, "cursor", query.cursor);
    addQuery(request, "limit", query.limit);
    addQuery(request, "sort", query.sort);
    return request;
}

// The placeholder is passed with its braces and must match the template, since the profile path
// uses "{id}" and the bubble path "{public_id}".
Request getWithPathParam(const char* pathTemplate, const char* placeholder, const std::string& id) {
    Request request = makeRequest("GET", pathTemplate);
    request.setPathParam(placeholder, id);
    return request;
}
} // namespace

Request followingFeedRequest(const CursorQuery& query) {
    return cursorRequest(makeRequest("GET", "/feeds/following"), query);
}

Request popularFeedRequest(const CursorQuery& query) {
    return cursorRequest(makeRequest("GET", "/feeds/popular"), query);
}

Request publicFeedRequest(const CursorQuery& query) {
    return cursorRequest(makeRequest("GET", "/feeds/all"), query);
}

// A limit of 20 with an offset of 40 asks for the third page of twenty.
Request bookmarksRequest(const OffsetQuery& query) {
    Request request = makeRequest("GET", "/bookmarks");
    addQuery(request, "limit", query.limit);
    addQuery(request, "offset", query.offset);
    return request;
}

Request userVoxletsRequest(const std::string& profileId, const CursorQuery& query) {
    return cursorRequest(getWithPathParam("/profiles/{id}/voxlets", "{id}", profileId), query);
}

Request bubbleFeedRequest(const std::string& bubblePublicId, const CursorQuery& query) {
    return cursorRequest(getWithPathParam("/bubbles/{public_id}/feed", "{public_id}", bubblePublicId), query);
}

Request bubblesFeedRequest(const CursorQuery& query) {
    return cursorRequest(makeRequest("GET", "/feeds/bubbles"), query);
}

} // namespace sonvela::sdk
