/*
 * Defines the JSON conversions for conversation rows, group photos and review notices.
 */
#include "sdk/models/conversation.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// ConversationListItem holds a vector of these and one LastMessage, so a change to either list
// alters the JSON of each row.
SONVELA_JSON_DEFINE(ConversationUser, avatar_url, full_name, user_id, username)

SONVELA_JSON_DEFINE(LastMessage, created_at, duration_seconds, from_blocked, id, kind, preview,
                    sender_display_name, sender_id, system_text)

SONVELA_JSON_DEFINE(ConversationListItem, id, last_message, muted_until, other_participants, photo_url, title,
                    type, unread_count, updated_at)

SONVELA_JSON_DEFINE(GroupPhoto, description, public_id, status, url)

SONVELA_JSON_DEFINE(PhotoNotice, decided_at, kind)

} // namespace sonvela::sdk::models
