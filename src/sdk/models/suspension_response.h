#pragma once
// The answer that says whether an account is suspended.

#include "sdk/models/account.h"

#include <nlohmann/json_fwd.hpp>

namespace sonvela::sdk::models {

/// Whether an account is suspended.
struct SuspensionStatusResponse {
    SuspensionStatus data;
    bool success = false;

    bool operator==(const SuspensionStatusResponse&) const = default;
};
void from_json(const nlohmann::json& j, SuspensionStatusResponse& v);
void to_json(nlohmann::json& j, const SuspensionStatusResponse& v);

} // namespace sonvela::sdk::models
