/*
 * Builds the requests that list the report reasons and file a report, whose target travels in the
 * body.
 */
#include "sdk/requests/report_requests.h"

namespace sonvela::sdk {

Request reportReasonsRequest() {
    return makeRequest("GET", "/reports/reasons");
}

Request reportRequest(const models::CreateReportRequest& body) {
    Request request = makeRequest("POST", "/reports");
    setBody(request, body);
    return request;
}

} // namespace sonvela::sdk
