/*
 * Builds the composer's requests: four reads and the publish call. The reads have fixed paths, and
 * only the zones read takes paging values. Publishing is the one call here with a body and the one
 * that changes the request's timeout.
 */
#include "sdk/requests/compose_requests.h"

#include "sdk/models/create_requests.h"

namespace sonvela::sdk {

Request zonesRequest(std::optional<std::int64_t> limit, std::optional<std::int64_t> offset) {
    auto request = makeRequest("GET", "/zones");
    addQuery(request, "limit", limit);
    addQuery(request, "offset", offset);
    return request;
}

Request myBubblesRequest() {
    return makeRequest("GET", "/bubbles/mine");
}

Request settingsRequest() {
    return makeRequest("GET", "/settings");
}

Request mySubscriptionRequest() {
    return makeRequest("GET", "/subscriptions/me");
}

// The timeout is set on this one request, so other calls keep the one makeRequest gave them. The
// header only forward-declares the body type.
Request publishVoxletRequest(const models::CreateVoxletRequest& body) {
    auto request = makeRequest("POST", "/voxlets");
    setBody(request, body);
    request.timeout = kPublishTimeout; // the service readies the audio for listening as it publishes
    return request;
}

} // namespace sonvela::sdk
