/*
 * Defines the JSON conversions for upload signing, link imports, signed addresses and processing
 * status.
 */
#include "sdk/models/audio_file.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// Names mix camelCase and snake_case across these lists and must match the struct members exactly,
// because the macro refers to them by name.
SONVELA_JSON_DEFINE(SignedPartUrl, expiresAt, url)

SONVELA_JSON_DEFINE(SignPartRequest, objectKey, partNumber, uploadId)

SONVELA_JSON_DEFINE(SingleUpload, audioFileId, expiresAt, objectKey, putUrl, strategy)

SONVELA_JSON_DEFINE(AudioImportRequest, rights_acknowledged, url)

SONVELA_JSON_DEFINE(AudioImportSource, platform, status)

SONVELA_JSON_DEFINE(AudioImport, audioFileId, import)

SONVELA_JSON_DEFINE(AudioUrl, signedUrl, variant)

SONVELA_JSON_DEFINE(AudioFileStatus, duration_seconds, extension, fail_code, has_universal_variant, id,
                    size_bytes, status, upload_timestamp)

} // namespace sonvela::sdk::models
