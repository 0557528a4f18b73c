/*
 * Defines the JSON conversions of a voxlet and of the values nested in it. The names in each list
 * follow the struct's own spelling, so allowedContentTypes stands beside can_post in one zone. The
 * two response aliases are Envelope types and need no line here.
 */
#include "sdk/models/voxlet.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(ContentType, description, key, label)

SONVELA_JSON_DEFINE(VoxletBubble, name, public_id)

SONVELA_JSON_DEFINE(VoxletContentType, description, key, label)

SONVELA_JSON_DEFINE(ListenProgress, completed, last_position_seconds)

SONVELA_JSON_DEFINE(VoxletZone, allowedContentTypes, can_post, description, name, slug)

SONVELA_JSON_DEFINE(Voxlet, author, bubble, comment_count, comments_closed, comments_closed_at,
                    comments_closed_by, content_type, created_at, description, duration_seconds,
                    has_commented, is_ai, is_bookmarked, is_explicit, is_saved, listen_progress,
                    my_reaction_type_name, public_id, reaction_counts, slug, status, title, updated_at,
                    visibility, zone)

SONVELA_JSON_DEFINE(ActionResult, success)

SONVELA_JSON_DEFINE(VoxletCommentsState, comments_closed, comments_closed_at, comments_closed_by)

} // namespace sonvela::sdk::models
