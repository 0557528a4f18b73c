/*
 * Converts hangouts, their chat, roles, participants and moderation bodies to and from JSON.
 * Hangout and HangoutInfo are separate shapes: the first lists owner_profile_id, the second owner
 * and occupancy, without pin_until or closed_by_profile_id.
 */
#include "sdk/models/hangout.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// A raised hand names its hangout itself, whereas HangoutParticipant lists hand_state and
// hand_raised_at without a hangout_id, so its hangout must be known from elsewhere.
SONVELA_JSON_DEFINE(HandRaise, created_at, hangout_id, id, profile, state)

SONVELA_JSON_DEFINE(Hangout, closed_at, closed_by_profile_id, created_at, description, id, max_speakers,
                    owner_profile_id, pin_until, title, visibility)

SONVELA_JSON_DEFINE(HangoutBanRequest, minutes, reason, target_profile_id)

SONVELA_JSON_DEFINE(HangoutChatSender, avatar_url, full_name, id, username)

SONVELA_JSON_DEFINE(HangoutChatMessage, content, created_at, hangout_id, id, sender)

SONVELA_JSON_DEFINE(HangoutMemberRole, hangout_id, profile_id, role)

SONVELA_JSON_DEFINE(HangoutParticipant, hand_raised_at, hand_state, is_speaker, last_joined_at, last_seen_at,
                    profile, server_muted)

SONVELA_JSON_DEFINE(HangoutPeek, audience_count, on_stage, on_stage_count)

SONVELA_JSON_DEFINE(HangoutNotifyRequest, message, target_profile_ids)

SONVELA_JSON_DEFINE(HangoutTargetRequest, target_profile_id)

SONVELA_JSON_DEFINE(HangoutOccupancy, audience, on_stage)

SONVELA_JSON_DEFINE(HangoutInfo, closed_at, created_at, description, id, max_speakers, occupancy, owner,
                    title, visibility)

} // namespace sonvela::sdk::models
