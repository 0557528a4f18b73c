/*
 * Defines the JSON conversions of photos held for review, nested from PendingAvatar through its
 * check to one optional rating. The page and response types are aliases of sdk templates and have
 * no entry here.
 */
#include "sdk/models/pending_avatar.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(PendingAvatarModeration, category, flagged, score)

SONVELA_JSON_DEFINE(PendingAvatarCheck, category, failures, moderation, reason, verdict)

SONVELA_JSON_DEFINE(PendingAvatarGroup, id, name)

SONVELA_JSON_DEFINE(PendingAvatarOwner, full_name, id, username)

SONVELA_JSON_DEFINE(PendingAvatar, check, created_at, description, group, held_for, moderator_description,
                    owner, public_id)

} // namespace sonvela::sdk::models
