#pragma once
// Part signing, link imports, processing status and signed audio addresses.

#include "sdk/envelope.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// The signed address for one part of a multipart upload.
struct SignedPartUrl {
    std::int64_t expiresAt = 0;
    std::string url;
    bool operator==(const SignedPartUrl&) const = default;
};
void from_json(const nlohmann::json& j, SignedPartUrl& v);
void to_json(nlohmann::json& j, const SignedPartUrl& v);

/// The body that asks for the address of one upload part.
struct SignPartRequest {
    std::string objectKey;
    std::int64_t partNumber = 0;
    std::string uploadId;
    bool operator==(const SignPartRequest&) const = default;
};
void from_json(const nlohmann::json& j, SignPartRequest& v);
void to_json(nlohmann::json& j, const SignPartRequest& v);

/// The target of an upload in one request.
struct SingleUpload {
    std::string audioFileId;
    std::int64_t expiresAt = 0;
    std::string objectKey;
    std::string putUrl;
    std::string strategy;
    bool operator==(const SingleUpload&) const = default;
};
void from_json(const nlohmann::json& j, SingleUpload& v);
void to_json(nlohmann::json& j, const SingleUpload& v);

/// The body that imports audio from a link.
struct AudioImportRequest {
    bool rights_acknowledged = false;
    std::string url;
    bool operator==(const AudioImportRequest&) const = default;
};
void from_json(const nlohmann::json& j, AudioImportRequest& v);
void to_json(nlohmann::json& j, const AudioImportRequest& v);

/// Where an imported link comes from and how the import stands.
struct AudioImportSource {
    std::string platform;
    std::string status;
    bool operator==(const AudioImportSource&) const = default;
};
void from_json(const nlohmann::json& j, AudioImportSource& v);
void to_json(nlohmann::json& j, const AudioImportSource& v);

/// What the service created for a link import.
struct AudioImport {
    std::string audioFileId;
    AudioImportSource import;
    bool operator==(const AudioImport&) const = default;
};
void from_json(const nlohmann::json& j, AudioImport& v);
void to_json(nlohmann::json& j, const AudioImport& v);

/// A signed address of stored audio.
struct AudioUrl {
    std::string signedUrl;
    std::string variant;
    bool operator==(const AudioUrl&) const = default;
};
void from_json(const nlohmann::json& j, AudioUrl& v);
void to_json(nlohmann::json& j, const AudioUrl& v);

/// How far the service has processed an audio file.
struct AudioFileStatus {
    std::optional<double> duration_seconds;
    std::optional<std::string> extension;
    std::optional<std::string> fail_code;
    bool has_universal_variant = false;
    std::string id;
    std::optional<double> size_bytes;
    std::string status;
    std::optional<std::string> upload_timestamp;
    bool operator==(const AudioFileStatus&) const = default;
};
void from_json(const nlohmann::json& j, AudioFileStatus& v);
void to_json(nlohmann::json& j, const AudioFileStatus& v);

// Responses: the envelope {"data", "success"} around their payload.
using SignPartResponse = sdk::Envelope<SignedPartUrl>;
using AudioImportResponse = sdk::Envelope<AudioImport>;
using AudioUrlSuccessResponse = sdk::Envelope<AudioUrl>;
using AudioFileStatusResponse = sdk::Envelope<AudioFileStatus>;

} // namespace sonvela::sdk::models
