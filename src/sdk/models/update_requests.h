#pragma once
// Bodies that change something the member owns or belongs to. In an update body every member that
// may be left out is optional, so a body names only what changes.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// Changes of an account's profile fields and e-mail address in one body.
struct UpdateAccountRequest {
    std::optional<std::string> bio;
    std::optional<std::string> email;
    std::optional<std::string> full_name;
    std::optional<std::string> pronouns;
    std::optional<std::string> username;

    bool operator==(const UpdateAccountRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateAccountRequest& v);
void to_json(nlohmann::json& j, const UpdateAccountRequest& v);

/// Changes of a bubble, made by the bubble editor. No writer writes a null, so clearing the description
/// means setting "description" to null in the written body.
struct UpdateBubbleRequest {
    std::optional<std::string> description;
    std::optional<std::string> name;
    std::optional<std::string> visibility;

    bool operator==(const UpdateBubbleRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateBubbleRequest& v);
void to_json(nlohmann::json& j, const UpdateBubbleRequest& v);

/// The member's notices of new posts in one bubble, set by the bubble page's switch for them.
struct UpdateBubbleNotificationsRequest {
    bool notify_new_posts = false;

    bool operator==(const UpdateBubbleNotificationsRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateBubbleNotificationsRequest& v);
void to_json(nlohmann::json& j, const UpdateBubbleNotificationsRequest& v);

/// A new text for a comment.
struct UpdateCommentRequest {
    std::string text_content;

    bool operator==(const UpdateCommentRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateCommentRequest& v);
void to_json(nlohmann::json& j, const UpdateCommentRequest& v);

/// A new e-mail address for the account, sent by the account page's change-address action.
struct UpdateEmailRequest {
    std::string email;

    bool operator==(const UpdateEmailRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateEmailRequest& v);
void to_json(nlohmann::json& j, const UpdateEmailRequest& v);

/// The member's notices of a followed profile's new voxlets.
struct UpdateFollowNotificationsRequest {
    bool notify_new_voxlets = false;

    bool operator==(const UpdateFollowNotificationsRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateFollowNotificationsRequest& v);
void to_json(nlohmann::json& j, const UpdateFollowNotificationsRequest& v);

/// Changes of a group conversation, made by the group's information page.
struct UpdateGroupRequest {
    std::optional<bool> members_can_add;
    std::optional<std::string> name;

    bool operator==(const UpdateGroupRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateGroupRequest& v);
void to_json(nlohmann::json& j, const UpdateGroupRequest& v);

/// Grants something to a profile or withdraws it.
struct UpdateGrantRequest {
    bool grant = false;
    std::string target_profile_id;

    bool operator==(const UpdateGrantRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateGrantRequest& v);
void to_json(nlohmann::json& j, const UpdateGrantRequest& v);

/// Changes of a hangout, made by the hangout session's edit action.
struct UpdateHangoutRequest {
    std::optional<std::string> description;
    std::optional<std::string> pin_until;
    std::optional<std::string> title;
    std::optional<std::string> visibility;

    bool operator==(const UpdateHangoutRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateHangoutRequest& v);
void to_json(nlohmann::json& j, const UpdateHangoutRequest& v);

/// A new role for one member.
struct UpdateMemberRoleRequest {
    std::string role;
    std::string target_profile_id;

    bool operator==(const UpdateMemberRoleRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateMemberRoleRequest& v);
void to_json(nlohmann::json& j, const UpdateMemberRoleRequest& v);

/// A new text for a message.
struct UpdateMessageRequest {
    std::string text_content;

    bool operator==(const UpdateMessageRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateMessageRequest& v);
void to_json(nlohmann::json& j, const UpdateMessageRequest& v);

/// The description of a photo, read out by screen readers; an empty text clears it.
struct UpdatePhotoDescriptionRequest {
    std::optional<std::string> description;

    bool operator==(const UpdatePhotoDescriptionRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdatePhotoDescriptionRequest& v);
void to_json(nlohmann::json& j, const UpdatePhotoDescriptionRequest& v);

/// Changes of a playlist, made by the playlist editor when it edits an existing playlist.
struct UpdatePlaylistRequest {
    std::optional<std::string> description;
    std::optional<std::string> name;
    std::optional<std::string> visibility;

    bool operator==(const UpdatePlaylistRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdatePlaylistRequest& v);
void to_json(nlohmann::json& j, const UpdatePlaylistRequest& v);

/// Changes of the member's profile.
struct UpdateProfileRequest {
    std::optional<std::string> bio;
    std::optional<std::string> full_name;
    std::optional<std::string> pronouns;
    std::optional<bool> require_follow_approval;
    std::optional<std::string> username;
    std::optional<std::string> website;
    std::optional<std::string> who_can_message;

    bool operator==(const UpdateProfileRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateProfileRequest& v);
void to_json(nlohmann::json& j, const UpdateProfileRequest& v);

/// Changes of a voxlet, made by the voxlet editor.
struct UpdateVoxletRequest {
    std::optional<std::string> content_type_key;
    std::optional<std::string> description;
    std::optional<bool> is_ai;
    std::optional<bool> is_explicit;
    std::optional<std::string> slug;
    std::optional<std::string> status;
    std::optional<std::string> title;
    std::optional<std::string> visibility;
    std::optional<std::string> zone_slug;

    bool operator==(const UpdateVoxletRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateVoxletRequest& v);
void to_json(nlohmann::json& j, const UpdateVoxletRequest& v);

/// A new status for something.
struct UpdateStatusRequest {
    std::string status;

    bool operator==(const UpdateStatusRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateStatusRequest& v);
void to_json(nlohmann::json& j, const UpdateStatusRequest& v);

/// The new value of one account setting, sent by the account page for a changed setting that is not stored on
/// the profile.
struct UpdateSettingRequest {
    nlohmann::json value;

    bool operator==(const UpdateSettingRequest&) const = default;
};
void from_json(const nlohmann::json& j, UpdateSettingRequest& v);
void to_json(nlohmann::json& j, const UpdateSettingRequest& v);

/// The body that turns a voxlet subscription's notices back on: always {}.
struct UnmuteSubscriptionRequest {
    bool operator==(const UnmuteSubscriptionRequest&) const = default;
};
void from_json(const nlohmann::json& j, UnmuteSubscriptionRequest& v);
void to_json(nlohmann::json& j, const UnmuteSubscriptionRequest& v);

} // namespace sonvela::sdk::models
