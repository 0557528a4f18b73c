/*
 * Defines the JSON conversions for comments and comment subscriptions.
 */
#include "sdk/models/comment.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// Comment nests this record and CommentRepliedTo. The latter has no replied_to of its own, so a
// quoted comment goes one level deep.
SONVELA_JSON_DEFINE(CommentContent, text, type, duration_seconds)

SONVELA_JSON_DEFINE(CommentRepliedTo, author, content_preview, public_id)

SONVELA_JSON_DEFINE(Comment, author, content, created_at, is_edited, my_reaction_type_name,
                    parent_comment_public_id, public_id, voxlet_public_id, reaction_counts, replied_to,
                    reply_count, updated_at)

SONVELA_JSON_DEFINE(CommentSubscription, created_at, muted, muted_until, voxlet_public_id, reason)

SONVELA_JSON_DEFINE(CommentSubscriptionRequest, reason)

} // namespace sonvela::sdk::models
