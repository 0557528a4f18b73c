#pragma once
// Comments on voxlets and the comment-notification subscription.

#include "sdk/envelope.h"
#include "sdk/models/profile.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// What a comment says or plays.
struct CommentContent {
    std::optional<std::string> text;
    std::string type;
    std::optional<std::int64_t> duration_seconds;
    bool operator==(const CommentContent&) const = default;
};
void from_json(const nlohmann::json& j, CommentContent& v);
void to_json(nlohmann::json& j, const CommentContent& v);

/// The comment that a reply answers.
struct CommentRepliedTo {
    Profile author;
    std::string content_preview;
    std::string public_id;
    bool operator==(const CommentRepliedTo&) const = default;
};
void from_json(const nlohmann::json& j, CommentRepliedTo& v);
void to_json(nlohmann::json& j, const CommentRepliedTo& v);

/// One comment on a voxlet.
struct Comment {
    Profile author;
    CommentContent content;
    std::string created_at;
    bool is_edited = false;
    std::optional<std::string> my_reaction_type_name;
    std::optional<std::string> parent_comment_public_id;
    std::string public_id;
    std::string voxlet_public_id;
    std::map<std::string, double> reaction_counts;
    std::optional<CommentRepliedTo> replied_to;
    std::int64_t reply_count = 0;
    std::optional<std::string> updated_at;
    bool operator==(const Comment&) const = default;
};
void from_json(const nlohmann::json& j, Comment& v);
void to_json(nlohmann::json& j, const Comment& v);

/// The member's subscription to the comments of one voxlet.
struct CommentSubscription {
    std::string created_at;
    bool muted = false;
    std::optional<std::string> muted_until;
    std::string voxlet_public_id;
    std::optional<std::string> reason;
    bool operator==(const CommentSubscription&) const = default;
};
void from_json(const nlohmann::json& j, CommentSubscription& v);
void to_json(nlohmann::json& j, const CommentSubscription& v);

/// The body that subscribes to comments.
struct CommentSubscriptionRequest {
    std::optional<std::string> reason;
    bool operator==(const CommentSubscriptionRequest&) const = default;
};
void from_json(const nlohmann::json& j, CommentSubscriptionRequest& v);
void to_json(nlohmann::json& j, const CommentSubscriptionRequest& v);

// Responses: the envelope {"data", "success"} around their payload.
/// A null or missing "data" means there is none.
using CommentSubscriptionNullableSuccessResponse = sdk::Envelope<std::optional<CommentSubscription>>;
using CommentSubscriptionSuccessResponse = sdk::Envelope<CommentSubscription>;

} // namespace sonvela::sdk::models
