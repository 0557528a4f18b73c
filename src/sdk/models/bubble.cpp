/*
 * Defines the JSON conversions for bubbles, their members, acknowledgements, limit refusals and
 * invitations. They build on one another: BubbleMembers converts through BubbleMember, and
 * BubbleLimitRefusal through its error record.
 */
#include "sdk/models/bubble.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(Bubble, created_at, description, is_owner, member_count, my_role, my_status, name,
                    newest_post_at, notify_new_posts, owner, public_id, updated_at, visibility)

SONVELA_JSON_DEFINE(BubbleMember, joined_at, profile, role, status)

SONVELA_JSON_DEFINE(BubbleMembers, items)

SONVELA_JSON_DEFINE(BubbleOk, ok)

SONVELA_JSON_DEFINE(BubbleLimitRefusalError, code, message)

SONVELA_JSON_DEFINE(BubbleLimitRefusal, current_count, error, limit, success)

SONVELA_JSON_DEFINE(InviteToBubbleRequest, user_id)

} // namespace sonvela::sdk::models
