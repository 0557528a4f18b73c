#pragma once
// Toggling the member's reaction on a voxlet or a comment.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// The outcome of toggling a reaction.
struct ToggleReaction {
    std::string action;
    std::optional<std::string> reaction_type;

    bool operator==(const ToggleReaction&) const = default;
};
void from_json(const nlohmann::json& j, ToggleReaction& v);
void to_json(nlohmann::json& j, const ToggleReaction& v);

/// The body of a reaction toggle.
struct ToggleReactionRequest {
    std::string reaction_type;

    bool operator==(const ToggleReactionRequest&) const = default;
};
void from_json(const nlohmann::json& j, ToggleReactionRequest& v);
void to_json(nlohmann::json& j, const ToggleReactionRequest& v);

/// The result of a reaction toggle, read by the voxlet action menu and by the comments page.
struct ToggleReactionResponse {
    ToggleReaction data;
    bool success = false;

    bool operator==(const ToggleReactionResponse&) const = default;
};
void from_json(const nlohmann::json& j, ToggleReactionResponse& v);
void to_json(nlohmann::json& j, const ToggleReactionResponse& v);

} // namespace sonvela::sdk::models
