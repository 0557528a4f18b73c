#pragma once
// Request builders of the composer and of the screens that share its reads: the posting zones, the
// member's bubbles, the member's settings and plan, and the new voxlet itself.

#include "sdk/request.h"

#include <chrono>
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
/// How long a publish may take: longer than a plain call, since the service readies the audio.
inline constexpr std::chrono::seconds kPublishTimeout{120};
/// POST "/voxlets": publishes a new voxlet, under kPublishTimeout.
Request publishVoxletRequest(const models::CreateVoxletRequest& body);

} // namespace sonvela::sdk
