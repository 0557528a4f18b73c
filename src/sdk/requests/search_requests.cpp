/*
 * Turns each search's parameter struct into a GET request, adding the query keys in a fixed order.
 */
#include "sdk/requests/search_requests.h"

namespace sonvela::sdk {

Request searchVoxletsRequest(const SearchVoxletsParams& params) {
    Request request = makeRequest("GET", "/search/voxlets");
    // The text is a plain string, not an optional, so it has no unset state. With q "jazz", limit
    // 20 and the rest unset, the query holds q and then limit.
    addQuery(request, "q", params.q);
    addQuery(request, "limit", params.limit);
    addQuery(request, "offset", params.offset);
    addQuery(request, "zone", params.zone);
    addQuery(request, "sort", params.sort);
    return request;
}

// People are searched without "zone" or "sort"; the params struct has no such members.
Request searchProfilesRequest(const SearchProfilesParams& params) {
    Request request = makeRequest("GET", "/search/profiles");
    addQuery(request, "q", params.q);
    addQuery(request, "limit", params.limit);
    addQuery(request, "offset", params.offset);
    return request;
}

Request searchBubblesRequest(const SearchBubblesParams& params) {
    Request request = makeRequest("GET", "/search/bubbles");
    addQuery(request, "q", params.q);
    addQuery(request, "limit", params.limit);
    addQuery(request, "offset", params.offset);
    addQuery(request, "sort", params.sort);
    return request;
}

} // namespace sonvela::sdk
