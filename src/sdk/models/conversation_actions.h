#pragma once
// Starting, muting and marking conversations read, and muting a voxlet's comment notices.

#include "sdk/models/conversation_detail.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The first message of a new conversation.
struct CreateConversationInitialMessage {
    std::optional<std::string> audio_file_id;
    std::optional<std::string> text_content;

    bool operator==(const CreateConversationInitialMessage&) const = default;
};
void from_json(const nlohmann::json& j, CreateConversationInitialMessage& v);
void to_json(nlohmann::json& j, const CreateConversationInitialMessage& v);

/// The request body of POST `/conversations`.
struct CreateConversationRequest {
    std::optional<CreateConversationInitialMessage> initial_message;
    std::optional<std::string> name;
    std::vector<std::string> participant_ids;
    std::string type;

    bool operator==(const CreateConversationRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreateConversationRequest& v);
void to_json(nlohmann::json& j, const CreateConversationRequest& v);

/// A reference to a message.
struct CreateConversationMessageRef {
    std::int64_t id = 0;

    bool operator==(const CreateConversationMessageRef&) const = default;
};
void from_json(const nlohmann::json& j, CreateConversationMessageRef& v);
void to_json(nlohmann::json& j, const CreateConversationMessageRef& v);

/// The outcome of starting a conversation.
struct CreateConversation {
    std::optional<std::vector<std::string>> added;
    ConversationDetail conversation;
    std::optional<CreateConversationMessageRef> initial_message;
    std::optional<std::vector<std::string>> invited;
    std::optional<std::vector<std::string>> not_added;

    bool operator==(const CreateConversation&) const = default;
};
void from_json(const nlohmann::json& j, CreateConversation& v);
void to_json(nlohmann::json& j, const CreateConversation& v);

/// The response of POST `/conversations`.
struct CreateConversationResponse {
    CreateConversation data;
    bool success = false;

    bool operator==(const CreateConversationResponse&) const = default;
};
void from_json(const nlohmann::json& j, CreateConversationResponse& v);
void to_json(nlohmann::json& j, const CreateConversationResponse& v);

/// The request body of PUT `/conversations/{conversation_id}/mute`. An empty `until` is left out, so the
/// unmute body {"until": null} is made by its caller.
struct MuteConversationRequest {
    std::optional<std::string> until;

    bool operator==(const MuteConversationRequest&) const = default;
};
void from_json(const nlohmann::json& j, MuteConversationRequest& v);
void to_json(nlohmann::json& j, const MuteConversationRequest& v);

/// The mute state of a conversation after a change.
struct MuteConversation {
    std::optional<std::string> muted_until;

    bool operator==(const MuteConversation&) const = default;
};
void from_json(const nlohmann::json& j, MuteConversation& v);
void to_json(nlohmann::json& j, const MuteConversation& v);

/// The response of PUT `/conversations/{conversation_id}/mute`.
struct MuteConversationResponse {
    MuteConversation data;
    bool success = false;

    bool operator==(const MuteConversationResponse&) const = default;
};
void from_json(const nlohmann::json& j, MuteConversationResponse& v);
void to_json(nlohmann::json& j, const MuteConversationResponse& v);

/// The payload of the answer to marking one conversation read.
struct MarkRead {
    std::string last_read_at;

    bool operator==(const MarkRead&) const = default;
};
void from_json(const nlohmann::json& j, MarkRead& v);
void to_json(nlohmann::json& j, const MarkRead& v);

/// The response of POST `/conversations/{conversation_id}/read`.
struct MarkReadResponse {
    MarkRead data;
    bool success = false;

    bool operator==(const MarkReadResponse&) const = default;
};
void from_json(const nlohmann::json& j, MarkReadResponse& v);
void to_json(nlohmann::json& j, const MarkReadResponse& v);

/// The payload of the answer to marking every conversation read.
struct MarkAllRead {
    std::int64_t marked_count = 0;

    bool operator==(const MarkAllRead&) const = default;
};
void from_json(const nlohmann::json& j, MarkAllRead& v);
void to_json(nlohmann::json& j, const MarkAllRead& v);

/// The response of POST `/conversations/read-all`.
struct MarkAllReadResponse {
    MarkAllRead data;
    bool success = false;

    bool operator==(const MarkAllReadResponse&) const = default;
};
void from_json(const nlohmann::json& j, MarkAllReadResponse& v);
void to_json(nlohmann::json& j, const MarkAllReadResponse& v);

/// The request body of POST `/voxlets/{voxlet_id}/subscription/mute`, which mutes the notifications about new
/// comments on one voxlet.
struct MuteSubscriptionRequest {
    std::optional<std::string> until;

    bool operator==(const MuteSubscriptionRequest&) const = default;
};
void from_json(const nlohmann::json& j, MuteSubscriptionRequest& v);
void to_json(nlohmann::json& j, const MuteSubscriptionRequest& v);

} // namespace sonvela::sdk::models
