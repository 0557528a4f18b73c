#pragma once
// Request builders of the profile page, its photo and its pins, shared with the profile card, the
// account settings and the group information page.

#include "sdk/models/update_requests.h"
#include "sdk/request.h"

#include <string>

namespace sonvela::sdk {

/// GET "/profiles/{id}": one member's profile.
Request profileRequest(const std::string& id);
/// GET "/follows/counts/{id}": follower and following counts.
Request followCountsRequest(const std::string& id);
/// GET "/profiles/{id}/relationship": how the signed-in member and this one relate.
Request relationshipRequest(const std::string& id);
/// GET "/profiles/{id}/pins": the pinned voxlets.
Request pinsRequest(const std::string& id);
/// GET "/profiles/me/avatar": the signed-in member's photo state.
Request ownPhotosRequest();
/// PUT "/profiles/me/avatar" with the photo's bytes as they are.
Request uploadPhotoRequest(const std::string& contentType, const std::string& bytes);
/// PATCH "/profiles/me/avatar" with the description (an empty one clears it).
Request describePhotoRequest(const models::UpdatePhotoDescriptionRequest& body);
/// DELETE "/profiles/me/avatar".
Request removePhotoRequest();
/// DELETE "/voxlets/{public_id}/pin".
Request unpinRequest(const std::string& publicId);
/// PATCH "/profiles/me" with the set fields only.
Request updateProfileRequest(const models::UpdateProfileRequest& body);

} // namespace sonvela::sdk
