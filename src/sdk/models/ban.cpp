/*
 * Defines the JSON conversions for locks, bans and ban reasons.
 */
#include "sdk/models/ban.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// Both members are optional, so a default-made request holds neither a lock nor a reason.
SONVELA_JSON_DEFINE(LockRequest, lock, reason)

SONVELA_JSON_DEFINE(Ban, ban_id, created_at, created_by, expires_at, reason, reason_text, revoked_at, user_id)

SONVELA_JSON_DEFINE(BanReport, created_at, id, status)

SONVELA_JSON_DEFINE(BanDetail, ban_id, created_at, created_by, expires_at, reason, reason_text, revoked_at,
                    user_id, report)

SONVELA_JSON_DEFINE(BanReason, default_duration, display_name, email_slug, id, reason_name)

} // namespace sonvela::sdk::models
