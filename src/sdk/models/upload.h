#pragma once
// Creating and completing an audio upload. The server-assigned values keep their camelCase keys.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// Request body of POST `/uploads/audio/create`; built by the uploader for every upload.
struct CreateUploadRequest {
    std::int64_t bytes = 0;
    std::optional<double> duration_sec;
    std::string filename;
    std::string mime;
    std::optional<std::string> sha256;

    bool operator==(const CreateUploadRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreateUploadRequest& v);
void to_json(nlohmann::json& j, const CreateUploadRequest& v);

/// The `data` of `CreateUploadResponse`; says where and how the bytes are to be sent.
struct CreateUpload {
    std::string audioFileId;
    std::int64_t expiresAt = 0;
    std::string objectKey;
    std::optional<std::string> putUrl;
    std::string strategy;
    std::optional<std::int64_t> partSize;
    std::optional<std::string> uploadId;

    bool operator==(const CreateUpload&) const = default;
};
void from_json(const nlohmann::json& j, CreateUpload& v);
void to_json(nlohmann::json& j, const CreateUpload& v);

/// Response of POST `/uploads/audio/create`; read by the uploader.
struct CreateUploadResponse {
    CreateUpload data;
    bool success = false;

    bool operator==(const CreateUploadResponse&) const = default;
};
void from_json(const nlohmann::json& j, CreateUploadResponse& v);
void to_json(nlohmann::json& j, const CreateUploadResponse& v);

/// The multipart form of `CreateUpload`: every member required, no `putUrl`.
struct MultipartUpload {
    std::string audioFileId;
    std::int64_t expiresAt = 0;
    std::string objectKey;
    std::int64_t partSize = 0;
    std::string strategy;
    std::string uploadId;

    bool operator==(const MultipartUpload&) const = default;
};
void from_json(const nlohmann::json& j, MultipartUpload& v);
void to_json(nlohmann::json& j, const MultipartUpload& v);

/// One stored part of a multipart upload.
struct UploadedPart {
    std::string etag;
    std::int64_t partNumber = 0;

    bool operator==(const UploadedPart&) const = default;
};
void from_json(const nlohmann::json& j, UploadedPart& v);
void to_json(nlohmann::json& j, const UploadedPart& v);

/// Request body of POST `/uploads/audio/complete`; built by the uploader once every byte is stored.
struct CompleteUploadRequest {
    std::string audioFileId;
    std::int64_t bytes = 0;
    std::optional<double> duration_sec;
    std::string mime;
    std::string objectKey;
    std::optional<std::vector<UploadedPart>> parts;
    std::optional<std::string> sha256;
    std::optional<std::string> uploadId;

    bool operator==(const CompleteUploadRequest&) const = default;
};
void from_json(const nlohmann::json& j, CompleteUploadRequest& v);
void to_json(nlohmann::json& j, const CompleteUploadRequest& v);

/// The `data` of `CompleteUploadResponse`; the uploader goes on with the id it already holds.
struct CompleteUpload {
    std::string audioFileId;
    std::string status;

    bool operator==(const CompleteUpload&) const = default;
};
void from_json(const nlohmann::json& j, CompleteUpload& v);
void to_json(nlohmann::json& j, const CompleteUpload& v);

/// Response of POST `/uploads/audio/complete`; read by the uploader.
struct CompleteUploadResponse {
    CompleteUpload data;
    bool success = false;

    bool operator==(const CompleteUploadResponse&) const = default;
};
void from_json(const nlohmann::json& j, CompleteUploadResponse& v);
void to_json(nlohmann::json& j, const CompleteUploadResponse& v);

} // namespace sonvela::sdk::models
