/*
 * Ties the hand, chat, role and notify records to JSON; the two responses are Envelope aliases and
 * need no entry here.
 */
#include "sdk/models/hangout_requests.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// Both fields are optional, so a default-built body names neither state nor target.
SONVELA_JSON_DEFINE(SetHandRequest, state, target_profile_id)

SONVELA_JSON_DEFINE(SendHangoutChatRequest, content)

SONVELA_JSON_DEFINE(SendHangoutChat, message)

SONVELA_JSON_DEFINE(SetHangoutRoleRequest, role, target_profile_id)

SONVELA_JSON_DEFINE(HangoutNotifyFiltered, banned, duplicates, not_following, self)

SONVELA_JSON_DEFINE(HangoutNotifyResult, filtered_profile_ids, hangout_id, notified_profile_ids, ok)

} // namespace sonvela::sdk::models
