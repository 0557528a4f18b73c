#pragma once
// The answer of posting a comment.

#include "sdk/models/comment.h"

#include <nlohmann/json_fwd.hpp>

namespace sonvela::sdk::models {

/// The result of POST `/voxlets/{voxlet_id}/comments`, read by the comments of the voxlet.
struct CommentSuccessResponse {
    Comment data;
    bool success = false;

    bool operator==(const CommentSuccessResponse&) const = default;
};
void from_json(const nlohmann::json& j, CommentSuccessResponse& v);
void to_json(nlohmann::json& j, const CommentSuccessResponse& v);

} // namespace sonvela::sdk::models
