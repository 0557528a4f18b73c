#pragma once
// The member's notifications and what they point at.

#include "sdk/models/bubble.h"
#include "sdk/models/comment.h"
#include "sdk/models/profile.h"
#include "sdk/models/voxlet.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The preview part of a target.
struct NotificationPreview {
    std::optional<Profile> author;
    std::optional<std::string> snippet;
    std::optional<std::string> title;

    bool operator==(const NotificationPreview&) const = default;
};
void from_json(const nlohmann::json& j, NotificationPreview& v);
void to_json(nlohmann::json& j, const NotificationPreview& v);

/// The object a notification points at.
struct NotificationTarget {
    std::string id;
    std::optional<NotificationPreview> preview;
    std::string type;

    bool operator==(const NotificationTarget&) const = default;
};
void from_json(const nlohmann::json& j, NotificationTarget& v);
void to_json(nlohmann::json& j, const NotificationTarget& v);

/// The records of the target, each present only when the server sends it.
struct NotificationTargetEntities {
    std::optional<Bubble> bubble;
    std::optional<Comment> comment;
    std::optional<Voxlet> voxlet;

    bool operator==(const NotificationTargetEntities&) const = default;
};
void from_json(const nlohmann::json& j, NotificationTargetEntities& v);
void to_json(nlohmann::json& j, const NotificationTargetEntities& v);

/// One notification.
struct Notification {
    std::vector<Profile> actors;
    std::string id;
    std::optional<std::string> read_at;
    NotificationTarget target;
    NotificationTargetEntities target_entities;
    std::string type;
    std::string updated_at;

    bool operator==(const Notification&) const = default;
};
void from_json(const nlohmann::json& j, Notification& v);
void to_json(nlohmann::json& j, const Notification& v);

/// One page of the member's notifications with the member's counts.
struct NotificationList {
    std::vector<Notification> items;
    std::int64_t limit = 0;
    std::int64_t offset = 0;
    std::int64_t total = 0;
    std::int64_t unread_count = 0;

    bool operator==(const NotificationList&) const = default;
};
void from_json(const nlohmann::json& j, NotificationList& v);
void to_json(nlohmann::json& j, const NotificationList& v);

/// The answer of marking a notification read, marking all read, or deleting one.
struct NotificationActionResponse {
    ActionResult data;
    bool success = false;

    bool operator==(const NotificationActionResponse&) const = default;
};
void from_json(const nlohmann::json& j, NotificationActionResponse& v);
void to_json(nlohmann::json& j, const NotificationActionResponse& v);

} // namespace sonvela::sdk::models
