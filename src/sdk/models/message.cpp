/*
 * Converts messages, their pages and the sending body to and from JSON, with MessageContent,
 * MessageRepliedTo and MessageSystemEvent nested inside Message.
 */
#include "sdk/models/message.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// In Message, replied_to may be absent but system is a plain member, so a default-built message
// holds an event with an empty type, not a missing one.
SONVELA_JSON_DEFINE(MessageContent, text, type, duration_seconds)

SONVELA_JSON_DEFINE(MessageRepliedTo, author, content_preview, id)

SONVELA_JSON_DEFINE(MessageSystemEvent, actor_id, members_can_add, name, new_owner_id, role, target_ids, text,
                    type)

SONVELA_JSON_DEFINE(Message, content, conversation_id, created_at, from_blocked, id, is_edited,
                    parent_message_id, replied_to, reply_count, sender, system, updated_at)

SONVELA_JSON_DEFINE(MessagesPage, has_more, items, next_cursor)

SONVELA_JSON_DEFINE(ListMessagesResponse, data, success)

SONVELA_JSON_DEFINE(MessageSuccessResponse, data, success)

SONVELA_JSON_DEFINE(CreateMessageRequest, audio_file_id, parent_message_id, text_content)

SONVELA_JSON_DEFINE(MessageItemsPage, has_more, items, next_cursor)

SONVELA_JSON_DEFINE(ListMessageItemsResponse, data, success)

} // namespace sonvela::sdk::models
