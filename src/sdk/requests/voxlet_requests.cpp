/*
 * Builds the requests for a single voxlet, plus the one that reads a bubble. The voxlet builders
 * share the "/voxlets/{public_id}" stem, and the method or the path's tail picks the action.
 */
#include "sdk/requests/voxlet_requests.h"

namespace sonvela::sdk {

Request voxletRequest(const std::string& publicId) {
    Request request = makeRequest("GET", "/voxlets/{public_id}");
    request.setPathParam("{public_id}", publicId);
    return request;
}

// Leaving out the second argument means nullopt, which adds no "universal" pair to the query.
Request voxletAudioRequest(const std::string& publicId, const std::optional<std::string>& universal) {
    Request request = makeRequest("GET", "/voxlets/{public_id}/audio");
    request.setPathParam("{public_id}", publicId);
    addQuery(request, "universal", universal);
    return request;
}

// This POST can also unpin a voxlet that is already pinned; unpinRequest in the profile builders
// sends DELETE to the same path and only removes.
Request pinVoxletRequest(const std::string& publicId) {
    Request request = makeRequest("POST", "/voxlets/{public_id}/pin");
    request.setPathParam("{public_id}", publicId);
    return request;
}

Request deleteVoxletRequest(const std::string& publicId) {
    Request request = makeRequest("DELETE", "/voxlets/{public_id}");
    request.setPathParam("{public_id}", publicId);
    return request;
}

Request editVoxletRequest(const std::string& publicId, const models::UpdateVoxletRequest& body) {
    Request request = makeRequest("PATCH", "/voxlets/{public_id}");
    request.setPathParam("{public_id}", publicId);
    setBody(request, body);
    return request;
}

Request transcriptRequest(const std::string& publicId) {
    Request request = makeRequest("GET", "/voxlets/{public_id}/transcript");
    request.setPathParam("{public_id}", publicId);
    return request;
}

// The placeholder has the same name as in the voxlet paths, but the id expected here is the
// bubble's.
Request bubbleRequest(const std::string& publicId) {
    Request request = makeRequest("GET", "/bubbles/{public_id}");
    request.setPathParam("{public_id}", publicId);
    return request;
}

} // namespace sonvela::sdk
