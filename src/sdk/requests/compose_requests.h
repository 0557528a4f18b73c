#pragma once
// Request builders of the composer and of the screens that share its reads: the posting zones, the
// member's bubbles, the member's settings and plan, and the new voxlet itself.

#include "sdk/request.h"

#include <cstdint>
#include <optional>

namespace sonvela::sdk {
namespace models {
struct CreateVoxletRequest;
}

/// GET "/zones" with "limit" then "offset", each only when given.
Request zonesRequest(std::optional<std::int64_t> limit, std::optional<std::int64_t> offset);
/// GET "/bubbles/mine".
Request myBubblesRequest();
/// GET "/settings": the member's settings.
Request settingsRequest();
/// GET "/subscriptions/me": the member's plan and its allowances.
Request mySubscriptionRequest();
/// POST "/voxlets": publishes a new voxlet.
Request publishVoxletRequest(const models::CreateVoxletRequest& body);

} // namespace sonvela::sdk
