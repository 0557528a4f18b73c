#pragma once
// Deleting the account, and the common answers of delete requests.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace sonvela::sdk::models {

/// The body of DELETE `/account`, which deletes the member's account; the answer is an
/// `AccountOperationResponse`.
struct DeleteAccountRequest {
    std::string pin;

    bool operator==(const DeleteAccountRequest&) const = default;
};
void from_json(const nlohmann::json& j, DeleteAccountRequest& v);
void to_json(nlohmann::json& j, const DeleteAccountRequest& v);

/// The `data` of `DeletedResponse`.
struct Deleted {
    bool deleted = false;

    bool operator==(const Deleted&) const = default;
};
void from_json(const nlohmann::json& j, Deleted& v);
void to_json(nlohmann::json& j, const Deleted& v);

/// The answer of the delete requests (voxlet, comment, conversation, message, photos).
struct DeletedResponse {
    Deleted data;
    bool success = false;

    bool operator==(const DeletedResponse&) const = default;
};
void from_json(const nlohmann::json& j, DeletedResponse& v);
void to_json(nlohmann::json& j, const DeletedResponse& v);

/// When something was deleted; no request returns it yet.
struct DeleteResult {
    std::string deleted_at;

    bool operator==(const DeleteResult&) const = default;
};
void from_json(const nlohmann::json& j, DeleteResult& v);
void to_json(nlohmann::json& j, const DeleteResult& v);

/// One deleted entity; no client area reads or writes it.
struct DeletedEntity {
    std::string entity;
    std::int64_t id = 0;
    std::string reason;

    bool operator==(const DeletedEntity&) const = default;
};
void from_json(const nlohmann::json& j, DeletedEntity& v);
void to_json(nlohmann::json& j, const DeletedEntity& v);

/// The envelope of a `DeleteResult`.
struct DeleteResultResponse {
    DeleteResult data;
    bool success = false;

    bool operator==(const DeleteResultResponse&) const = default;
};
void from_json(const nlohmann::json& j, DeleteResultResponse& v);
void to_json(nlohmann::json& j, const DeleteResultResponse& v);

} // namespace sonvela::sdk::models
