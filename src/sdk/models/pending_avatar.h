#pragma once
// Photos of profiles and groups held for review.

#include "sdk/envelope.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One moderation rating of a photo.
struct PendingAvatarModeration {
    std::string category;
    bool flagged = false;
    double score = 0.0;
    bool operator==(const PendingAvatarModeration&) const = default;
};
void from_json(const nlohmann::json& j, PendingAvatarModeration& v);
void to_json(nlohmann::json& j, const PendingAvatarModeration& v);

/// The moderation check of a photo held for review.
struct PendingAvatarCheck {
    std::optional<std::string> category;
    std::vector<std::string> failures;
    std::optional<PendingAvatarModeration> moderation;
    std::optional<std::string> reason;
    std::optional<std::string> verdict;
    bool operator==(const PendingAvatarCheck&) const = default;
};
void from_json(const nlohmann::json& j, PendingAvatarCheck& v);
void to_json(nlohmann::json& j, const PendingAvatarCheck& v);

/// The group of a group photo held for review.
struct PendingAvatarGroup {
    std::int64_t id = 0;
    std::optional<std::string> name;
    bool operator==(const PendingAvatarGroup&) const = default;
};
void from_json(const nlohmann::json& j, PendingAvatarGroup& v);
void to_json(nlohmann::json& j, const PendingAvatarGroup& v);

/// Who uploaded a photo held for review.
struct PendingAvatarOwner {
    std::optional<std::string> full_name;
    std::string id;
    std::string username;
    bool operator==(const PendingAvatarOwner&) const = default;
};
void from_json(const nlohmann::json& j, PendingAvatarOwner& v);
void to_json(nlohmann::json& j, const PendingAvatarOwner& v);

/// A photo of a profile or group held for review.
struct PendingAvatar {
    PendingAvatarCheck check;
    std::string created_at;
    std::optional<std::string> description;
    std::optional<PendingAvatarGroup> group;
    std::vector<std::string> held_for;
    std::optional<std::string> moderator_description;
    PendingAvatarOwner owner;
    std::string public_id;
    bool operator==(const PendingAvatar&) const = default;
};
void from_json(const nlohmann::json& j, PendingAvatar& v);
void to_json(nlohmann::json& j, const PendingAvatar& v);

// Pages in the shared page shapes.
using PendingAvatarList = sdk::CursorPage<PendingAvatar>;

// Responses: the envelope {"data", "success"} around their payload.
using PendingAvatarListResponse = sdk::Envelope<PendingAvatarList>;

} // namespace sonvela::sdk::models
