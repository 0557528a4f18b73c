#pragma once
// Report reasons and the stored report a new report returns.

#include "sdk/envelope.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One reason a member can give for a report.
struct ReportReason {
    std::optional<std::string> category_id;
    std::optional<double> default_severity;
    std::optional<std::string> description;
    std::string id;
    bool is_active = false;
    std::string key;
    std::string label;
    std::vector<std::string> target_types;
    bool operator==(const ReportReason&) const = default;
};
void from_json(const nlohmann::json& j, ReportReason& v);
void to_json(nlohmann::json& j, const ReportReason& v);

/// A stored report.
struct Report {
    std::string created_at;
    std::string id;
    std::string message;
    std::string status;
    bool operator==(const Report&) const = default;
};
void from_json(const nlohmann::json& j, Report& v);
void to_json(nlohmann::json& j, const Report& v);

// Responses: the envelope {"data", "success"} around their payload.
using ReportReasonsResponse = sdk::Envelope<std::vector<ReportReason>>;
using ReportResponse = sdk::Envelope<Report>;

} // namespace sonvela::sdk::models
