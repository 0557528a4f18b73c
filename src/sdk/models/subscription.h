#pragma once
// The member's plan and its limits.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// The signed-in member's plan and its limits.
struct MySubscription {
    std::int64_t cooldown_seconds = 0;
    std::optional<std::string> expires_at;
    std::int64_t max_bubbles = 0;
    std::int64_t max_duration_seconds = 0;
    std::int64_t max_pins = 0;
    std::int64_t max_playlist_items = 0;
    std::int64_t max_playlists = 0;
    std::int64_t max_private_bubbles = 0;
    std::optional<std::int64_t> max_url_import_duration_seconds;
    std::string plan_name;
    std::string plan_slug;
    std::int64_t url_import_cooldown_seconds = 0;
    std::int64_t url_imports_per_day = 0;

    bool operator==(const MySubscription&) const = default;
};
void from_json(const nlohmann::json& j, MySubscription& v);
void to_json(nlohmann::json& j, const MySubscription& v);

/// Response of GET `/subscriptions/me`; read by the composer and the bubble form.
struct MySubscriptionResponse {
    MySubscription data;
    bool success = false;

    bool operator==(const MySubscriptionResponse&) const = default;
};
void from_json(const nlohmann::json& j, MySubscriptionResponse& v);
void to_json(nlohmann::json& j, const MySubscriptionResponse& v);

} // namespace sonvela::sdk::models
