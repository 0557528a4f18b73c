#pragma once
// Voxlets with their nested bubble, content type, listening progress and zone.

#include "sdk/envelope.h"
#include "sdk/models/profile.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// A content type that a zone accepts.
struct ContentType {
    std::optional<std::string> description;
    std::string key;
    std::string label;
    bool operator==(const ContentType&) const = default;
};
void from_json(const nlohmann::json& j, ContentType& v);
void to_json(nlohmann::json& j, const ContentType& v);

/// The bubble a voxlet was posted to.
struct VoxletBubble {
    std::string name;
    std::string public_id;
    bool operator==(const VoxletBubble&) const = default;
};
void from_json(const nlohmann::json& j, VoxletBubble& v);
void to_json(nlohmann::json& j, const VoxletBubble& v);

/// A voxlet's content type.
struct VoxletContentType {
    std::optional<std::string> description;
    std::string key;
    std::string label;
    bool operator==(const VoxletContentType&) const = default;
};
void from_json(const nlohmann::json& j, VoxletContentType& v);
void to_json(nlohmann::json& j, const VoxletContentType& v);

/// How far the caller has listened to a voxlet.
struct ListenProgress {
    bool completed = false;
    double last_position_seconds = 0.0;
    bool operator==(const ListenProgress&) const = default;
};
void from_json(const nlohmann::json& j, ListenProgress& v);
void to_json(nlohmann::json& j, const ListenProgress& v);

/// The zone (topic) a voxlet was posted to.
struct VoxletZone {
    std::vector<ContentType> allowedContentTypes;
    std::optional<bool> can_post;
    std::optional<std::string> description;
    std::string name;
    std::string slug;
    bool operator==(const VoxletZone&) const = default;
};
void from_json(const nlohmann::json& j, VoxletZone& v);
void to_json(nlohmann::json& j, const VoxletZone& v);

/// An audio post as the service returns it.
struct Voxlet {
    Profile author;
    std::optional<VoxletBubble> bubble;
    std::optional<std::int64_t> comment_count;
    bool comments_closed = false;
    std::optional<std::string> comments_closed_at;
    std::optional<std::string> comments_closed_by;
    std::optional<VoxletContentType> content_type;
    std::string created_at;
    std::optional<std::string> description;
    std::optional<std::int64_t> duration_seconds;
    bool has_commented = false;
    bool is_ai = false;
    bool is_bookmarked = false;
    bool is_explicit = false;
    bool is_saved = false;
    std::optional<ListenProgress> listen_progress;
    std::optional<std::string> my_reaction_type_name;
    std::string public_id;
    std::optional<std::map<std::string, double>> reaction_counts;
    std::optional<std::string> slug;
    std::string status;
    std::string title;
    std::string updated_at;
    std::string visibility;
    std::optional<VoxletZone> zone;
    bool operator==(const Voxlet&) const = default;
};
void from_json(const nlohmann::json& j, Voxlet& v);
void to_json(nlohmann::json& j, const Voxlet& v);

/// Whether an action took effect.
struct ActionResult {
    bool success = false;
    bool operator==(const ActionResult&) const = default;
};
void from_json(const nlohmann::json& j, ActionResult& v);
void to_json(nlohmann::json& j, const ActionResult& v);

/// Whether a voxlet's comments are closed.
struct VoxletCommentsState {
    bool comments_closed = false;
    std::optional<std::string> comments_closed_at;
    std::optional<std::string> comments_closed_by;
    bool operator==(const VoxletCommentsState&) const = default;
};
void from_json(const nlohmann::json& j, VoxletCommentsState& v);
void to_json(nlohmann::json& j, const VoxletCommentsState& v);

// Responses: the envelope {"data", "success"} around their payload.
using VoxletSuccessResponse = sdk::Envelope<Voxlet>;
using VoxletCommentsStateResponse = sdk::Envelope<VoxletCommentsState>;

} // namespace sonvela::sdk::models
