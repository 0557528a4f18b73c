#pragma once
// The report reasons offered for one kind of target, their row texts, and the reading of a
// reason's id, which the service sends as text and takes back as a number.

#include "sdk/models/report.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::ui {

/// The active reasons that list the target type (exact match), in the service's order, each once.
std::vector<sdk::models::ReportReason> reasonsFor(const std::vector<sdk::models::ReportReason>& all,
                                                  const std::string& targetType);
/// The label, then ". " and the description when it has one.
std::string reasonRowText(const sdk::models::ReportReason& reason);
/// An optional minus, then decimal digits up to the first non-digit; nothing before them. Empty
/// when there is no digit or the value does not fit in 64 bits.
std::optional<std::int64_t> parseReasonId(std::string_view id);

} // namespace sonvela::ui
