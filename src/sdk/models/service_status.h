#pragma once
// The service's health and the mobile platform versions.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The service's report on its own health.
struct HealthStatus {
    std::optional<std::vector<std::string>> missing_config;
    std::string service;
    std::string status;
    std::string timestamp;
    bool operator==(const HealthStatus&) const = default;
};
void from_json(const nlohmann::json& j, HealthStatus& v);
void to_json(nlohmann::json& j, const HealthStatus& v);

/// The version record of one mobile platform.
struct PlatformVersion {
    std::string latest;
    std::string min;
    std::string storeUrl;
    bool operator==(const PlatformVersion&) const = default;
};
void from_json(const nlohmann::json& j, PlatformVersion& v);
void to_json(nlohmann::json& j, const PlatformVersion& v);

} // namespace sonvela::sdk::models
