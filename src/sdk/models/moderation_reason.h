#pragma once
// The short reason of a stored report.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// The reason of a stored report, in short.
struct ModerationReason {
    std::optional<std::string> description;
    std::string id;
    std::string label;

    bool operator==(const ModerationReason&) const = default;
};
void from_json(const nlohmann::json& j, ModerationReason& v);
void to_json(nlohmann::json& j, const ModerationReason& v);

/// The name the report records use for the same record.
using ReportReasonSummary = ModerationReason;

} // namespace sonvela::sdk::models
