#pragma once
// Results of group conversation changes.

#include "sdk/envelope.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// Whether a change to a group took effect.
struct GroupChange {
    bool changed = false;
    bool operator==(const GroupChange&) const = default;
};
void from_json(const nlohmann::json& j, GroupChange& v);
void to_json(nlohmann::json& j, const GroupChange& v);

/// The error of a group limit refusal.
struct GroupLimitRefusalError {
    std::optional<std::string> code;
    std::string message;
    bool operator==(const GroupLimitRefusalError&) const = default;
};
void from_json(const nlohmann::json& j, GroupLimitRefusalError& v);
void to_json(nlohmann::json& j, const GroupLimitRefusalError& v);

/// The refusal sent when a group conversation limit is reached.
struct GroupLimitRefusal {
    std::int64_t current_count = 0;
    GroupLimitRefusalError error;
    std::int64_t limit = 0;
    bool success = false;
    bool operator==(const GroupLimitRefusal&) const = default;
};
void from_json(const nlohmann::json& j, GroupLimitRefusal& v);
void to_json(nlohmann::json& j, const GroupLimitRefusal& v);

// Responses: the envelope {"data", "success"} around their payload.
using GroupChangeResponse = sdk::Envelope<GroupChange>;

} // namespace sonvela::sdk::models
