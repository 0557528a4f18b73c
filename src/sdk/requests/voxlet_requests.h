#pragma once
// Request builders for one voxlet, shared by every screen that needs them.

#include "sdk/models/update_requests.h"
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

/// POST "/voxlets/{public_id}/pin": pins the voxlet to the member's profile, or unpins it.
Request pinVoxletRequest(const std::string& publicId);

/// DELETE "/voxlets/{public_id}": the author's delete and a bubble moderator's removal alike.
Request deleteVoxletRequest(const std::string& publicId);

/// PATCH "/voxlets/{public_id}" with the set members of the body.
Request editVoxletRequest(const std::string& publicId, const models::UpdateVoxletRequest& body);

/// GET "/voxlets/{public_id}/transcript": the transcript and how far its making has come.
Request transcriptRequest(const std::string& publicId);

/// GET "/bubbles/{public_id}": a bubble with the member's role in it (the voxlet page asks it of the
/// voxlet's bubble; the bubble screens read the bubble itself).
Request bubbleRequest(const std::string& publicId);

} // namespace sonvela::sdk
