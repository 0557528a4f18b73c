/*
 * Builds the requests for reactions and bookmarks on a voxlet.
 */
#include "sdk/requests/reaction_requests.h"

#include "sdk/models/reaction_toggle.h"

namespace sonvela::sdk {

Request reactionTypesRequest() {
    return makeRequest("GET", "/reaction-types");
}

// The caller passes a bare name and the body model is built here, so the header needs no model
// include.
Request toggleReactionRequest(const std::string& publicId, const std::string& reactionName) {
    Request request = makeRequest("PUT", "/voxlets/{public_id}/reaction");
    request.setPathParam("{public_id}", publicId);
    setBody(request, models::ToggleReactionRequest{reactionName});
    return request;
}

// Setting and removing a bookmark are separate calls on one path, told apart by POST and DELETE,
// unlike the reaction's single toggle.
Request bookmarkRequest(const std::string& publicId) {
    Request request = makeRequest("POST", "/voxlets/{public_id}/bookmark");
    request.setPathParam("{public_id}", publicId);
    return request;
}

Request removeBookmarkRequest(const std::string& publicId) {
    Request request = makeRequest("DELETE", "/voxlets/{public_id}/bookmark");
    request.setPathParam("{public_id}", publicId);
    return request;
}

} // namespace sonvela::sdk
