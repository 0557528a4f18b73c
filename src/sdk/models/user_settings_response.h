#pragma once
// The member's settings with their current values.

#include "sdk/models/settings.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace sonvela::sdk::models {

/// The member's settings, each with its definition and current value; the result of GET `/settings`.
struct UserSettingsResponse {
    std::vector<UserSetting> data;
    bool success = false;

    bool operator==(const UserSettingsResponse&) const = default;
};
void from_json(const nlohmann::json& j, UserSettingsResponse& v);
void to_json(nlohmann::json& j, const UserSettingsResponse& v);

} // namespace sonvela::sdk::models
