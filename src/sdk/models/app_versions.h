#pragma once
// The current app versions of the mobile platforms.

#include "sdk/models/service_status.h"

#include <nlohmann/json_fwd.hpp>

namespace sonvela::sdk::models {

/// The app versions of the two mobile platforms.
struct AppVersions {
    PlatformVersion android;
    PlatformVersion ios;

    bool operator==(const AppVersions&) const = default;
};
void from_json(const nlohmann::json& j, AppVersions& v);
void to_json(nlohmann::json& j, const AppVersions& v);

/// The envelope of the app versions.
struct AppVersionsResponse {
    AppVersions data;
    bool success = false;

    bool operator==(const AppVersionsResponse&) const = default;
};
void from_json(const nlohmann::json& j, AppVersionsResponse& v);
void to_json(nlohmann::json& j, const AppVersionsResponse& v);

} // namespace sonvela::sdk::models
