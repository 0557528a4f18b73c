/*
 * Defines how the update bodies turn into JSON and back. All but one go through the shared macro,
 * which is given the members by name. UnmuteSubscriptionRequest has no members to name, so its two
 * functions are written by hand at the end.
 */
#include "sdk/models/update_requests.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(UpdateAccountRequest, bio, email, full_name, pronouns, username)

SONVELA_JSON_DEFINE(UpdateBubbleRequest, description, name, visibility)

SONVELA_JSON_DEFINE(UpdateBubbleNotificationsRequest, notify_new_posts)

SONVELA_JSON_DEFINE(UpdateCommentRequest, text_content)

SONVELA_JSON_DEFINE(UpdateEmailRequest, email)

SONVELA_JSON_DEFINE(UpdateFollowNotificationsRequest, notify_new_voxlets)

SONVELA_JSON_DEFINE(UpdateGroupRequest, members_can_add, name)

SONVELA_JSON_DEFINE(UpdateGrantRequest, grant, target_profile_id)

SONVELA_JSON_DEFINE(UpdateHangoutRequest, description, pin_until, title, visibility)

SONVELA_JSON_DEFINE(UpdateMemberRoleRequest, role, target_profile_id)

SONVELA_JSON_DEFINE(UpdateMessageRequest, text_content)

SONVELA_JSON_DEFINE(UpdatePhotoDescriptionRequest, description)

SONVELA_JSON_DEFINE(UpdatePlaylistRequest, description, name, visibility)

SONVELA_JSON_DEFINE(UpdateProfileRequest, bio, full_name, pronouns, require_follow_approval, username,
                    website, who_can_message)

SONVELA_JSON_DEFINE(UpdateVoxletRequest, content_type_key, description, is_ai, is_explicit, slug, status,
                    title, visibility, zone_slug)

SONVELA_JSON_DEFINE(UpdateStatusRequest, status)

SONVELA_JSON_DEFINE(UpdateSettingRequest, value)

// UnmuteSubscriptionRequest has no keys: it reads nothing from any value and writes an empty object.
void from_json(const nlohmann::json&, UnmuteSubscriptionRequest&) {}
void to_json(nlohmann::json& j, const UnmuteSubscriptionRequest&) {
    // A default json value is null, so without this assignment a fresh j would be written as null
    // instead of {}. It also replaces whatever j held before.
    j = nlohmann::json::object();
}

} // namespace sonvela::sdk::models
