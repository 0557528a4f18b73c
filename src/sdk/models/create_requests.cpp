/*
 * Converts the create and report bodies to and from JSON, one field list per body.
 */
#include "sdk/models/create_requests.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// Of these four members only title is a plain string, so an unset title is an empty string rather
// than an absent value.
SONVELA_JSON_DEFINE(CreateHangoutRequest, description, pin_until, title, visibility)

SONVELA_JSON_DEFINE(CreateBubbleRequest, description, name, visibility)

SONVELA_JSON_DEFINE(CreateVoxletRequest, audio_file_id, bubble_id, content_type_key, description, is_ai,
                    is_explicit, slug, status, title, visibility, zone_slug)

SONVELA_JSON_DEFINE(CreateCommentRequest, audio_file_id, parent_comment_id, text_content)

SONVELA_JSON_DEFINE(CreatePlaylistRequest, description, name, visibility)

SONVELA_JSON_DEFINE(CreateReportRequest, evidence_urls, free_text, reason_id, target_id, target_type)

} // namespace sonvela::sdk::models
