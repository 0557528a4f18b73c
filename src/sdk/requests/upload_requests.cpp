/*
 * Builds the requests that bring audio into the service and follow its processing. An upload runs
 * in order: create the slot, sign the parts, then complete it. A link import goes through
 * audioImportRequest instead. Either way, audioFileStatusRequest asks about the audio file by its
 * id.
 */
#include "sdk/requests/upload_requests.h"

#include "sdk/models/audio_file.h"
#include "sdk/models/upload.h"

namespace sonvela::sdk {

Request createUploadRequest(const models::CreateUploadRequest& body) {
    auto request = makeRequest("POST", "/uploads/audio/create");
    setBody(request, body);
    return request;
}

Request signPartRequest(const models::SignPartRequest& body) {
    auto request = makeRequest("POST", "/uploads/audio/sign-part");
    setBody(request, body);
    return request;
}

// The 120-second limit is set on this one request; the other upload calls keep the timeout
// makeRequest gives them.
Request completeUploadRequest(const models::CompleteUploadRequest& body) {
    auto request = makeRequest("POST", "/uploads/audio/complete");
    setBody(request, body);
    request.timeout = kCompleteUploadTimeout; // the service joins the parts before it answers
    return request;
}

Request audioImportRequest(const models::AudioImportRequest& body) {
    auto request = makeRequest("POST", "/uploads/audio/from-url");
    setBody(request, body);
    return request;
}

Request audioFileStatusRequest(const std::string& audioFileId) {
    auto request = makeRequest("GET", "/audiofiles/{id}/status");
    request.setPathParam("{id}", audioFileId);
    return request;
}

} // namespace sonvela::sdk
