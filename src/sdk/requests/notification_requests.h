#pragma once
// Request builders of the member's notifications: pages, marking read and deleting.

#include "sdk/request.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk {

/// GET "/notifications" with "limit" then "offset", each only when set.
Request listNotificationsRequest(std::optional<std::int64_t> limit, std::optional<std::int64_t> offset);
/// POST "/notifications/{id}/read".
Request markNotificationReadRequest(const std::string& id);
/// POST "/notifications/read-all".
Request markAllNotificationsReadRequest();
/// DELETE "/notifications/{id}".
Request deleteNotificationRequest(const std::string& id);

} // namespace sonvela::sdk
