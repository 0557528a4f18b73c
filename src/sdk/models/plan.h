#pragma once
// Plans with their limits and prices, and plan grants.

#include "sdk/envelope.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One plan with its limits and price.
struct Plan {
    std::int64_t cooldown_seconds = 0;
    std::string currency;
    std::optional<std::string> external_price_id;
    nlohmann::json features;
    std::int64_t max_bubbles = 0;
    std::int64_t max_duration_seconds = 0;
    std::int64_t max_pins = 0;
    std::int64_t max_playlist_items = 0;
    std::int64_t max_playlists = 0;
    std::int64_t max_private_bubbles = 0;
    std::optional<std::int64_t> max_url_import_duration_seconds;
    std::string name;
    std::int64_t price_amount = 0;
    std::string slug;
    std::int64_t url_import_cooldown_seconds = 0;
    std::int64_t url_imports_per_day = 0;
    bool operator==(const Plan&) const = default;
};
void from_json(const nlohmann::json& j, Plan& v);
void to_json(nlohmann::json& j, const Plan& v);

/// The plans on offer.
struct PlanList {
    std::vector<Plan> plans;
    bool operator==(const PlanList&) const = default;
};
void from_json(const nlohmann::json& j, PlanList& v);
void to_json(nlohmann::json& j, const PlanList& v);

/// The body that grants a plan to a member.
struct GrantPlanRequest {
    std::int64_t months = 0;
    std::string plan_slug;
    std::optional<std::string> reason;
    bool operator==(const GrantPlanRequest&) const = default;
};
void from_json(const nlohmann::json& j, GrantPlanRequest& v);
void to_json(nlohmann::json& j, const GrantPlanRequest& v);

/// The result of granting a plan.
struct PlanGrant {
    std::string action;
    std::optional<std::string> expires_at;
    std::string plan_name;
    std::string plan_slug;
    std::string status;
    std::string user_id;
    bool operator==(const PlanGrant&) const = default;
};
void from_json(const nlohmann::json& j, PlanGrant& v);
void to_json(nlohmann::json& j, const PlanGrant& v);

// Responses: the envelope {"data", "success"} around their payload.
using PlanListResponse = sdk::Envelope<PlanList>;
using PlanGrantResponse = sdk::Envelope<PlanGrant>;

} // namespace sonvela::sdk::models
