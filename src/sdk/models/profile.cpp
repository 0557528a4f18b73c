/*
 * Defines the JSON conversions of profiles and of the relation between two members.
 */
#include "sdk/models/profile.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// ProfileDetail repeats these ten members and adds avatar_description. The two structs are
// unrelated types, so a change to one list does not reach the other.
SONVELA_JSON_DEFINE(Profile, avatar_url, bio, created_at, full_name, id, pronouns, require_follow_approval,
                    username, website, who_can_message)

SONVELA_JSON_DEFINE(ProfileDetail, avatar_url, bio, created_at, full_name, id, pronouns,
                    require_follow_approval, username, website, who_can_message, avatar_description)

SONVELA_JSON_DEFINE(RelationshipStatus, can_message, follow_status, is_blocked, is_blocked_by, is_followed_by,
                    is_following, notify_new_voxlets, require_follow_approval, who_can_message)

} // namespace sonvela::sdk::models
