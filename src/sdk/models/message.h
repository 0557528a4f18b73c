#pragma once
// Messages of a conversation, their pages, and the body that sends one.

#include "sdk/models/profile.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The content of a message.
struct MessageContent {
    std::optional<std::string> text;
    std::string type;
    std::optional<std::int64_t> duration_seconds;

    bool operator==(const MessageContent&) const = default;
};
void from_json(const nlohmann::json& j, MessageContent& v);
void to_json(nlohmann::json& j, const MessageContent& v);

/// The short view of a replied-to message that the server puts into a reply.
struct MessageRepliedTo {
    Profile author;
    std::string content_preview;
    std::int64_t id = 0;

    bool operator==(const MessageRepliedTo&) const = default;
};
void from_json(const nlohmann::json& j, MessageRepliedTo& v);
void to_json(nlohmann::json& j, const MessageRepliedTo& v);

/// The group event recorded by a system message.
struct MessageSystemEvent {
    std::string actor_id;
    std::optional<bool> members_can_add;
    std::optional<std::string> name;
    std::optional<std::string> new_owner_id;
    std::optional<std::string> role;
    std::vector<std::string> target_ids;
    std::string text;
    std::string type;

    bool operator==(const MessageSystemEvent&) const = default;
};
void from_json(const nlohmann::json& j, MessageSystemEvent& v);
void to_json(nlohmann::json& j, const MessageSystemEvent& v);

/// One message of a conversation.
struct Message {
    MessageContent content;
    std::int64_t conversation_id = 0;
    std::string created_at;
    bool from_blocked = false;
    std::int64_t id = 0;
    bool is_edited = false;
    std::optional<std::int64_t> parent_message_id;
    std::optional<MessageRepliedTo> replied_to;
    std::int64_t reply_count = 0;
    Profile sender;
    MessageSystemEvent system;
    std::optional<std::string> updated_at;

    bool operator==(const Message&) const = default;
};
void from_json(const nlohmann::json& j, Message& v);
void to_json(nlohmann::json& j, const Message& v);

/// One cursor page of messages.
struct MessagesPage {
    bool has_more = false;
    std::vector<Message> items;
    std::optional<std::string> next_cursor;

    bool operator==(const MessagesPage&) const = default;
};
void from_json(const nlohmann::json& j, MessagesPage& v);
void to_json(nlohmann::json& j, const MessagesPage& v);

/// The response of GET `/conversations/{conversation_id}/messages`.
struct ListMessagesResponse {
    MessagesPage data;
    bool success = false;

    bool operator==(const ListMessagesResponse&) const = default;
};
void from_json(const nlohmann::json& j, ListMessagesResponse& v);
void to_json(nlohmann::json& j, const ListMessagesResponse& v);

/// The response of POST `/conversations/{conversation_id}/messages`.
struct MessageSuccessResponse {
    Message data;
    bool success = false;

    bool operator==(const MessageSuccessResponse&) const = default;
};
void from_json(const nlohmann::json& j, MessageSuccessResponse& v);
void to_json(nlohmann::json& j, const MessageSuccessResponse& v);

/// The request body of POST `/conversations/{conversation_id}/messages`.
struct CreateMessageRequest {
    std::optional<std::string> audio_file_id;
    std::optional<std::int64_t> parent_message_id;
    std::optional<std::string> text_content;

    bool operator==(const CreateMessageRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreateMessageRequest& v);
void to_json(nlohmann::json& j, const CreateMessageRequest& v);

/// A second cursor page of messages, shaped like `MessagesPage`.
struct MessageItemsPage {
    bool has_more = false;
    std::vector<Message> items;
    std::optional<std::string> next_cursor;

    bool operator==(const MessageItemsPage&) const = default;
};
void from_json(const nlohmann::json& j, MessageItemsPage& v);
void to_json(nlohmann::json& j, const MessageItemsPage& v);

/// The envelope of a `MessageItemsPage`; no request returns it yet.
struct ListMessageItemsResponse {
    MessageItemsPage data;
    bool success = false;

    bool operator==(const ListMessageItemsResponse&) const = default;
};
void from_json(const nlohmann::json& j, ListMessageItemsResponse& v);
void to_json(nlohmann::json& j, const ListMessageItemsResponse& v);

} // namespace sonvela::sdk::models
