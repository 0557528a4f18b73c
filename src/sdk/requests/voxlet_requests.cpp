#include "sdk/requests/voxlet_requests.h"

namespace sonvela::sdk {

Request voxletRequest(const std::string& publicId) {
    Request request = makeRequest("GET", "/voxlets/{public_id}");
    request.setPathParam("{public_id}", publicId);
    return request;
}

Request voxletAudioRequest(const std::string& publicId, const std::optional<std::string>& universal) {
    Request request = makeRequest("GET", "/voxlets/{public_id}/audio");
    request.setPathParam("{public_id}", publicId);
    addQuery(request, "universal", universal);
    return request;
}

Request bubbleRequest(const std::string& publicId) {
    Request request = makeRequest("GET", "/bubbles/{public_id}");
    request.setPathParam("{public_id}", publicId);
    return request;
}

} // namespace sonvela::sdk
