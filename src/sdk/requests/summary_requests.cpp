/*
 * Builds the requests for the summary counters and for the games matching the client's renderer
 * version.
 */
#include "sdk/requests/summary_requests.h"

namespace sonvela::sdk {

Request summaryRequest() {
    return makeRequest("GET", "/summary");
}

Request gamesRequest(int renderer) {
    auto request = makeRequest("GET", "/games");
    addQuery(request, "renderer", renderer);
    return request;
}

} // namespace sonvela::sdk
