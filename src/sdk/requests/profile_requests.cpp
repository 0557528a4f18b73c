/*
 * Builds the requests for profiles, their photo and their pins. Reads of a given member go through
 * withProfileId, while changes to the signed-in member use fixed "/profiles/me" paths and take no
 * id. The photo calls share one path, so the method alone decides between reading, uploading,
 * describing and removing.
 */
#include "sdk/requests/profile_requests.h"

namespace sonvela::sdk {

namespace {

// The path must contain "{id}", since that is the one placeholder filled here.
Request withProfileId(const char* method, const char* path, const std::string& id) {
    Request request = makeRequest(method, path);
    request.setPathParam("{id}", id);
    return request;
}

} // namespace

Request profileRequest(const std::string& id) {
    return withProfileId("GET", "/profiles/{id}", id);
}

Request followCountsRequest(const std::string& id) {
    return withProfileId("GET", "/follows/counts/{id}", id);
}

Request relationshipRequest(const std::string& id) {
    return withProfileId("GET", "/profiles/{id}/relationship", id);
}

Request pinsRequest(const std::string& id) {
    return withProfileId("GET", "/profiles/{id}/pins", id);
}

Request ownPhotosRequest() {
    return makeRequest("GET", "/profiles/me/avatar");
}

Request uploadPhotoRequest(const std::string& contentType, const std::string& bytes) {
    Request request = makeRequest("PUT", "/profiles/me/avatar");
    // The photo goes out as raw bytes under the caller's content type, not as a model passed to
    // setBody.
    setRawBody(request, contentType, bytes);
    return request;
}

Request describePhotoRequest(const models::UpdatePhotoDescriptionRequest& body) {
    Request request = makeRequest("PATCH", "/profiles/me/avatar");
    setBody(request, body);
    return request;
}

Request removePhotoRequest() {
    return makeRequest("DELETE", "/profiles/me/avatar");
}

// Takes a voxlet's id, not a profile's. The template says "{public_id}", so withProfileId would
// not fit.
Request unpinRequest(const std::string& publicId) {
    Request request = makeRequest("DELETE", "/voxlets/{public_id}/pin");
    request.setPathParam("{public_id}", publicId);
    return request;
}

Request updateProfileRequest(const models::UpdateProfileRequest& body) {
    Request request = makeRequest("PATCH", "/profiles/me");
    setBody(request, body);
    return request;
}

} // namespace sonvela::sdk
