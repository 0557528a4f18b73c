#pragma once
// A member's public profile, the profile page and the relation between two members.

#include "sdk/envelope.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// A member's public profile.
struct Profile {
    std::optional<std::string> avatar_url;
    std::optional<std::string> bio;
    std::string created_at;
    std::optional<std::string> full_name;
    std::string id;
    std::optional<std::string> pronouns;
    std::optional<bool> require_follow_approval;
    std::string username;
    std::optional<std::string> website;
    std::optional<std::string> who_can_message;
    bool operator==(const Profile&) const = default;
};
void from_json(const nlohmann::json& j, Profile& v);
void to_json(nlohmann::json& j, const Profile& v);

/// The profile page's record: the members of Profile, then the photo description.
struct ProfileDetail {
    std::optional<std::string> avatar_url;
    std::optional<std::string> bio;
    std::string created_at;
    std::optional<std::string> full_name;
    std::string id;
    std::optional<std::string> pronouns;
    std::optional<bool> require_follow_approval;
    std::string username;
    std::optional<std::string> website;
    std::optional<std::string> who_can_message;
    std::optional<std::string> avatar_description;
    bool operator==(const ProfileDetail&) const = default;
};
void from_json(const nlohmann::json& j, ProfileDetail& v);
void to_json(nlohmann::json& j, const ProfileDetail& v);

/// How the caller and another profile relate.
struct RelationshipStatus {
    std::optional<bool> can_message;
    std::optional<std::string> follow_status;
    bool is_blocked = false;
    bool is_blocked_by = false;
    bool is_followed_by = false;
    bool is_following = false;
    std::optional<bool> notify_new_voxlets;
    std::optional<bool> require_follow_approval;
    std::optional<std::string> who_can_message;
    bool operator==(const RelationshipStatus&) const = default;
};
void from_json(const nlohmann::json& j, RelationshipStatus& v);
void to_json(nlohmann::json& j, const RelationshipStatus& v);

// Responses: the envelope {"data", "success"} around their payload.
using ProfileSuccessResponse = sdk::Envelope<Profile>;
using ProfileDetailSuccessResponse = sdk::Envelope<ProfileDetail>;
using RelationshipStatusResponse = sdk::Envelope<RelationshipStatus>;

} // namespace sonvela::sdk::models
