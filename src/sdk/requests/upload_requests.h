#pragma once
// Request builders of the uploader: the upload slot, the signed part addresses, the completion, the
// link import and the processing state.

#include "sdk/request.h"

#include <chrono>
#include <string>

namespace sonvela::sdk {
namespace models {
struct CreateUploadRequest;
struct SignPartRequest;
struct CompleteUploadRequest;
struct AudioImportRequest;
} // namespace models

/// POST "/uploads/audio/create".
Request createUploadRequest(const models::CreateUploadRequest& body);
/// POST "/uploads/audio/sign-part".
Request signPartRequest(const models::SignPartRequest& body);
/// How long the completion of an upload may take: the service joins the parts first.
inline constexpr std::chrono::seconds kCompleteUploadTimeout{120};
/// POST "/uploads/audio/complete", under kCompleteUploadTimeout.
Request completeUploadRequest(const models::CompleteUploadRequest& body);
/// POST "/uploads/audio/from-url".
Request audioImportRequest(const models::AudioImportRequest& body);
/// GET "/audiofiles/{id}/status".
Request audioFileStatusRequest(const std::string& audioFileId);

} // namespace sonvela::sdk
