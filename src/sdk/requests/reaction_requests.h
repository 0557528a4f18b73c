#pragma once
// Request builders for reactions and bookmarks.

#include "sdk/request.h"

#include <string>

namespace sonvela::sdk {

/// GET "/reaction-types": the reactions the service offers.
Request reactionTypesRequest();
/// PUT "/voxlets/{public_id}/reaction" with {"reaction_type": name}.
Request toggleReactionRequest(const std::string& publicId, const std::string& reactionName);
/// POST "/voxlets/{public_id}/bookmark".
Request bookmarkRequest(const std::string& publicId);
/// DELETE "/voxlets/{public_id}/bookmark".
Request removeBookmarkRequest(const std::string& publicId);

} // namespace sonvela::sdk
