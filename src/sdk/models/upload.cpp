/*
 * Gives the upload bodies and answers their JSON conversions. The create answer's audioFileId,
 * objectKey and uploadId have members of the same names in the completion request, so the values
 * can be carried over from one call to the other.
 */
#include "sdk/models/upload.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(CreateUploadRequest, bytes, duration_sec, filename, mime, sha256)

SONVELA_JSON_DEFINE(CreateUpload, audioFileId, expiresAt, objectKey, putUrl, strategy, partSize, uploadId)

SONVELA_JSON_DEFINE(CreateUploadResponse, data, success)

SONVELA_JSON_DEFINE(MultipartUpload, audioFileId, expiresAt, objectKey, partSize, strategy, uploadId)

SONVELA_JSON_DEFINE(UploadedPart, etag, partNumber)

SONVELA_JSON_DEFINE(CompleteUploadRequest, audioFileId, bytes, duration_sec, mime, objectKey, parts, sha256,
                    uploadId)

SONVELA_JSON_DEFINE(CompleteUpload, audioFileId, status)

SONVELA_JSON_DEFINE(CompleteUploadResponse, data, success)

} // namespace sonvela::sdk::models
