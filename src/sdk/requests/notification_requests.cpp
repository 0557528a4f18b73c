/*
 * Builds the member's notification requests. Each function only assembles a Request and returns
 * it.
 */
#include "sdk/requests/notification_requests.h"

namespace sonvela::sdk {

Request listNotificationsRequest(std::optional<std::int64_t> limit, std::optional<std::int64_t> offset) {
    Request request = makeRequest("GET", "/notifications");
    // An unset limit or offset adds no pair, so two unset values leave the bare "/notifications"
    // path.
    addQuery(request, "limit", limit);
    addQuery(request, "offset", offset);
    return request;
}

Request markNotificationReadRequest(const std::string& id) {
    Request request = makeRequest("POST", "/notifications/{id}/read");
    // The placeholder is named with its braces, exactly as the template spells it.
    request.setPathParam("{id}", id);
    return request;
}

Request markAllNotificationsReadRequest() {
    return makeRequest("POST", "/notifications/read-all");
}

Request deleteNotificationRequest(const std::string& id) {
    Request request = makeRequest("DELETE", "/notifications/{id}");
    request.setPathParam("{id}", id);
    return request;
}

} // namespace sonvela::sdk
