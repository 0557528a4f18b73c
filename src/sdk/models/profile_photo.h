#pragma once
// The member's own profile photo and its moderation state.

#include "sdk/envelope.h"
#include "sdk/models/conversation.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// A bare acknowledgement.
struct Ok {
    bool ok = false;
    bool operator==(const Ok&) const = default;
};
void from_json(const nlohmann::json& j, Ok& v);
void to_json(nlohmann::json& j, const Ok& v);

/// One profile photo.
struct ProfileAvatar {
    std::optional<std::string> description;
    std::string public_id;
    std::string status;
    std::optional<std::string> url;
    bool operator==(const ProfileAvatar&) const = default;
};
void from_json(const nlohmann::json& j, ProfileAvatar& v);
void to_json(nlohmann::json& j, const ProfileAvatar& v);

/// The signed-in member's own photo state.
struct OwnProfileAvatars {
    std::optional<ProfileAvatar> current;
    PhotoNotice notice;
    std::optional<ProfileAvatar> pending;
    std::string upload_status;
    bool operator==(const OwnProfileAvatars&) const = default;
};
void from_json(const nlohmann::json& j, OwnProfileAvatars& v);
void to_json(nlohmann::json& j, const OwnProfileAvatars& v);

/// A photo's id with its moderation state.
struct ProfileAvatarStatus {
    std::string public_id;
    std::string status;
    bool operator==(const ProfileAvatarStatus&) const = default;
};
void from_json(const nlohmann::json& j, ProfileAvatarStatus& v);
void to_json(nlohmann::json& j, const ProfileAvatarStatus& v);

// Responses: the envelope {"data", "success"} around their payload.
using OkResponse = sdk::Envelope<Ok>;
using OwnProfileAvatarsResponse = sdk::Envelope<OwnProfileAvatars>;
using ProfileAvatarStatusResponse = sdk::Envelope<ProfileAvatarStatus>;
using ProfileAvatarResponse = sdk::Envelope<ProfileAvatar>;

} // namespace sonvela::sdk::models
