/*
 * Builds the listening report's POST; the included model header gives setBody the complete type it
 * converts.
 */
#include "sdk/requests/analytics_requests.h"

#include "sdk/models/listen_tracking.h"

namespace sonvela::sdk {

Request trackListenRequest(const models::TrackListenRequest& body) {
    Request request = makeRequest("POST", "/analytics/listen");
    setBody(request, body);
    return request;
}

} // namespace sonvela::sdk
