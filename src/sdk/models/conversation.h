#pragma once
// Conversation rows of the list, the people in them, and group photos with their review state.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// A person as the conversation list and the invitations show them.
struct ConversationUser {
    std::optional<std::string> avatar_url;
    std::optional<std::string> full_name;
    std::string user_id;
    std::string username;

    bool operator==(const ConversationUser&) const = default;
};
void from_json(const nlohmann::json& j, ConversationUser& v);
void to_json(nlohmann::json& j, const ConversationUser& v);

/// The preview of the newest message of a conversation.
struct LastMessage {
    std::string created_at;
    std::optional<std::int64_t> duration_seconds;
    bool from_blocked = false;
    std::int64_t id = 0;
    std::string kind;
    std::optional<std::string> preview;
    std::string sender_display_name;
    std::string sender_id;
    std::optional<std::string> system_text;

    bool operator==(const LastMessage&) const = default;
};
void from_json(const nlohmann::json& j, LastMessage& v);
void to_json(nlohmann::json& j, const LastMessage& v);

/// One conversation as the list shows it.
struct ConversationListItem {
    std::int64_t id = 0;
    LastMessage last_message;
    std::optional<std::string> muted_until;
    std::vector<ConversationUser> other_participants;
    std::optional<std::string> photo_url;
    std::string title;
    std::string type;
    std::int64_t unread_count = 0;
    std::string updated_at;

    bool operator==(const ConversationListItem&) const = default;
};
void from_json(const nlohmann::json& j, ConversationListItem& v);
void to_json(nlohmann::json& j, const ConversationListItem& v);

/// A group photo with its review state.
struct GroupPhoto {
    std::optional<std::string> description;
    std::string public_id;
    std::string status;
    std::optional<std::string> url;

    bool operator==(const GroupPhoto&) const = default;
};
void from_json(const nlohmann::json& j, GroupPhoto& v);
void to_json(nlohmann::json& j, const GroupPhoto& v);

/// The outcome of a review of a photo.
struct PhotoNotice {
    std::string decided_at;
    std::string kind;

    bool operator==(const PhotoNotice&) const = default;
};
void from_json(const nlohmann::json& j, PhotoNotice& v);
void to_json(nlohmann::json& j, const PhotoNotice& v);

} // namespace sonvela::sdk::models
