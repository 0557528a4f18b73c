#pragma once
// Request builders for one voxlet, shared by every screen that needs them.

#include "sdk/request.h"

#include <optional>
#include <string>

namespace sonvela::sdk {

/// GET "/voxlets/{public_id}": one voxlet.
Request voxletRequest(const std::string& publicId);

/// GET "/voxlets/{public_id}/audio": the voxlet's signed streaming address; the "universal" pair
/// only when a value is given.
Request voxletAudioRequest(const std::string& publicId,
                           const std::optional<std::string>& universal = std::nullopt);

/// GET "/bubbles/{public_id}": a bubble with the member's role in it (the voxlet page asks it of the
/// voxlet's bubble; the bubble screens read the bubble itself).
Request bubbleRequest(const std::string& publicId);

} // namespace sonvela::sdk
