/*
 * Defines the JSON conversions for one conversation in full and for the member's group
 * invitations; the two response records put the detail or the invitation list under data.
 */
#include "sdk/models/conversation_detail.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// A member added to a struct also has to be named in its list here; otherwise the code still
// compiles, but the JSON leaves the member out.
SONVELA_JSON_DEFINE(ConversationParticipant, avatar_url, full_name, joined_at, role, user_id, username)

SONVELA_JSON_DEFINE(ConversationInvitation, created_at, expires_at, invited_by, user)

SONVELA_JSON_DEFINE(ConversationDetail, created_at, creator, id, invitations, is_messaging_blocked, managed,
                    members_can_add, muted_until, my_last_read_at, my_pending_photo, my_photo_notice, my_role,
                    name, participants, photo_description, photo_url, type)

SONVELA_JSON_DEFINE(ConversationDetailResponse, data, success)

SONVELA_JSON_DEFINE(GroupInvitation, conversation_id, created_at, expires_at, invited_by, member_count,
                    members, name, photo_description, photo_url)

SONVELA_JSON_DEFINE(MyGroupInvitations, items)

SONVELA_JSON_DEFINE(MyGroupInvitationsResponse, data, success)

} // namespace sonvela::sdk::models
