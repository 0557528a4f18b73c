/*
 * Filters the service's reasons for one target type, words their rows and turns their text ids
 * into numbers without overflowing.
 */
#include "ui/reports/report_reasons.h"

#include <algorithm>
#include <limits>

namespace sonvela::ui {

using sdk::models::ReportReason;

std::vector<ReportReason> reasonsFor(const std::vector<ReportReason>& all, const std::string& targetType) {
    std::vector<ReportReason> offered;
    for (const auto& reason : all) {
        const auto& types = reason.target_types;
        if (reason.is_active && std::find(types.begin(), types.end(), targetType) != types.end())
            offered.push_back(reason);
    }
    return offered;
}

std::string reasonRowText(const ReportReason& reason) {
    if (reason.description && !reason.description->empty())
        return reason.label + ". " + *reason.description;
    return reason.label;
}

std::optional<std::int64_t> parseReasonId(std::string_view id) {
    std::size_t i = 0;
    const bool negative = !id.empty() && id[0] == '-';
    if (negative)
        i = 1;
    // Accumulated as a negative number, whose range reaches the lowest value.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i, ++digits) {
        // Division truncates toward zero, which makes this bound exact. After 922337203685477580,
        // a digit 8 passes and lands on the lowest value, while a 9 is refused.
        const int d = id[i] - '0';
        if (value < (lowest + d) / 10)
            return std::nullopt;
        value = value * 10 - d;
    }
    if (digits == 0)
        return std::nullopt;
    if (negative)
        return value;
    // The lowest value has no positive counterpart: 9223372036854775808 is refused here, though
    // the same digits after a minus were returned above.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

} // namespace sonvela::ui
