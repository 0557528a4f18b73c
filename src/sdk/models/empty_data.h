#pragma once
// The empty answer.

#include <nlohmann/json_fwd.hpp>

namespace sonvela::sdk::models {

/// A record with no keys: it reads any value and writes {}.
struct EmptyData {
    bool operator==(const EmptyData&) const = default;
};
void from_json(const nlohmann::json& j, EmptyData& v);
void to_json(nlohmann::json& j, const EmptyData& v);

/// The envelope of an empty answer.
struct EmptyDataResponse {
    EmptyData data;
    bool success = false;

    bool operator==(const EmptyDataResponse&) const = default;
};
void from_json(const nlohmann::json& j, EmptyDataResponse& v);
void to_json(nlohmann::json& j, const EmptyDataResponse& v);

} // namespace sonvela::sdk::models
