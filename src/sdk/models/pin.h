#pragma once
// Voxlets pinned to a profile and the pin actions.

#include "sdk/envelope.h"
#include "sdk/models/profile.h"
#include "sdk/models/voxlet.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The answer to pinning or unpinning a voxlet.
struct PinAction {
    bool is_pinned = false;
    bool ok = false;
    bool operator==(const PinAction&) const = default;
};
void from_json(const nlohmann::json& j, PinAction& v);
void to_json(nlohmann::json& j, const PinAction& v);

/// The error of a pin limit refusal.
struct PinLimitRefusalError {
    std::optional<std::string> code;
    std::string message;
    bool operator==(const PinLimitRefusalError&) const = default;
};
void from_json(const nlohmann::json& j, PinLimitRefusalError& v);
void to_json(nlohmann::json& j, const PinLimitRefusalError& v);

/// The refusal sent when the pin limit of the plan is reached.
struct PinLimitRefusal {
    bool can_replace = false;
    std::int64_t current_count = 0;
    PinLimitRefusalError error;
    std::int64_t max_pins = 0;
    bool success = false;
    bool operator==(const PinLimitRefusal&) const = default;
};
void from_json(const nlohmann::json& j, PinLimitRefusal& v);
void to_json(nlohmann::json& j, const PinLimitRefusal& v);

/// The bubble of a pinned voxlet.
struct PinnedVoxletBubble {
    std::string name;
    std::string public_id;
    bool operator==(const PinnedVoxletBubble&) const = default;
};
void from_json(const nlohmann::json& j, PinnedVoxletBubble& v);
void to_json(nlohmann::json& j, const PinnedVoxletBubble& v);

/// The content type of a pinned voxlet.
struct PinnedVoxletContentType {
    std::optional<std::string> description;
    std::string key;
    std::string label;
    bool operator==(const PinnedVoxletContentType&) const = default;
};
void from_json(const nlohmann::json& j, PinnedVoxletContentType& v);
void to_json(nlohmann::json& j, const PinnedVoxletContentType& v);

/// Listening progress of a pinned voxlet.
struct PinnedVoxletListenProgress {
    bool completed = false;
    double last_position_seconds = 0.0;
    bool operator==(const PinnedVoxletListenProgress&) const = default;
};
void from_json(const nlohmann::json& j, PinnedVoxletListenProgress& v);
void to_json(nlohmann::json& j, const PinnedVoxletListenProgress& v);

/// The zone of a pinned voxlet.
struct PinnedVoxletZone {
    std::vector<ContentType> allowedContentTypes;
    std::optional<bool> can_post;
    std::optional<std::string> description;
    std::string name;
    std::string slug;
    bool operator==(const PinnedVoxletZone&) const = default;
};
void from_json(const nlohmann::json& j, PinnedVoxletZone& v);
void to_json(nlohmann::json& j, const PinnedVoxletZone& v);

/// A voxlet pinned to a profile; its JSON reads as a Voxlet.
struct PinnedVoxlet {
    Profile author;
    std::optional<PinnedVoxletBubble> bubble;
    std::optional<std::int64_t> comment_count;
    bool comments_closed = false;
    std::optional<std::string> comments_closed_at;
    std::optional<std::string> comments_closed_by;
    std::optional<PinnedVoxletContentType> content_type;
    std::string created_at;
    std::optional<std::string> description;
    std::optional<std::int64_t> duration_seconds;
    bool has_commented = false;
    bool is_ai = false;
    bool is_bookmarked = false;
    bool is_explicit = false;
    bool is_saved = false;
    std::optional<PinnedVoxletListenProgress> listen_progress;
    std::optional<std::string> my_reaction_type_name;
    std::string public_id;
    std::optional<std::map<std::string, double>> reaction_counts;
    std::optional<std::string> slug;
    std::string status;
    std::string title;
    std::string updated_at;
    std::string visibility;
    std::optional<PinnedVoxletZone> zone;
    bool is_hidden = false;
    bool operator==(const PinnedVoxlet&) const = default;
};
void from_json(const nlohmann::json& j, PinnedVoxlet& v);
void to_json(nlohmann::json& j, const PinnedVoxlet& v);

/// The pinned voxlets of one profile.
struct ProfilePins {
    bool is_owner = false;
    std::vector<PinnedVoxlet> items;
    std::int64_t max_pins = 0;
    bool operator==(const ProfilePins&) const = default;
};
void from_json(const nlohmann::json& j, ProfilePins& v);
void to_json(nlohmann::json& j, const ProfilePins& v);

// Responses: the envelope {"data", "success"} around their payload.
using PinActionResponse = sdk::Envelope<PinAction>;
using ProfilePinsResponse = sdk::Envelope<ProfilePins>;

} // namespace sonvela::sdk::models
