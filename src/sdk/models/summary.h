#pragma once
// The signed-in member's counters and limits.

#include "sdk/envelope.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// Posting and import limits of the member.
struct SummaryLimits {
    std::optional<std::int64_t> import_cooldown_until;
    std::int64_t imports_used_today = 0;
    std::optional<std::int64_t> recording_cooldown_until;
    bool operator==(const SummaryLimits&) const = default;
};
void from_json(const nlohmann::json& j, SummaryLimits& v);
void to_json(nlohmann::json& j, const SummaryLimits& v);

/// The signed-in member's counters.
struct Summary {
    std::int64_t active_hangouts = 0;
    std::optional<SummaryLimits> limits;
    std::optional<std::int64_t> open_reports;
    std::optional<std::int64_t> pending_avatars;
    std::optional<std::int64_t> pending_follow_requests;
    std::optional<std::int64_t> pending_group_invitations;
    std::string role;
    std::optional<std::int64_t> unread_messages;
    std::optional<std::int64_t> unread_notifications;
    bool operator==(const Summary&) const = default;
};
void from_json(const nlohmann::json& j, Summary& v);
void to_json(nlohmann::json& j, const Summary& v);

// Responses: the envelope {"data", "success"} around their payload.
using SummaryResponse = sdk::Envelope<Summary>;

} // namespace sonvela::sdk::models
