#pragma once
// The API's error body as a record.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// The `error` object of an error body.
struct ErrorInfo {
    std::optional<std::string> code;
    std::string message;

    bool operator==(const ErrorInfo&) const = default;
};
void from_json(const nlohmann::json& j, ErrorInfo& v);
void to_json(nlohmann::json& j, const ErrorInfo& v);

/// The error body of the API as a record (the API client reads error bodies on its own).
struct ErrorResponse {
    ErrorInfo error;
    bool success = false;

    bool operator==(const ErrorResponse&) const = default;
};
void from_json(const nlohmann::json& j, ErrorResponse& v);
void to_json(nlohmann::json& j, const ErrorResponse& v);

} // namespace sonvela::sdk::models
