/*
 * Defines the JSON conversions of the member's photo state. OwnProfileAvatars holds current and
 * pending as separate optionals, so either can be absent.
 */
#include "sdk/models/profile_photo.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(Ok, ok)

SONVELA_JSON_DEFINE(ProfileAvatar, description, public_id, status, url)

SONVELA_JSON_DEFINE(OwnProfileAvatars, current, notice, pending, upload_status)

SONVELA_JSON_DEFINE(ProfileAvatarStatus, public_id, status)

} // namespace sonvela::sdk::models
