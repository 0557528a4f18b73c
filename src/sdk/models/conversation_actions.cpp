/*
 * Defines the JSON conversions for creating conversations, muting and marking as read. Requests
 * are converted bare, while each answer pairs a payload record with a response of data and
 * success.
 */
#include "sdk/models/conversation_actions.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// Each list names struct members directly, so renaming one in the header means renaming it here.
SONVELA_JSON_DEFINE(CreateConversationInitialMessage, audio_file_id, text_content)

SONVELA_JSON_DEFINE(CreateConversationRequest, initial_message, name, participant_ids, type)

SONVELA_JSON_DEFINE(CreateConversationMessageRef, id)

SONVELA_JSON_DEFINE(CreateConversation, added, conversation, initial_message, invited, not_added)

SONVELA_JSON_DEFINE(CreateConversationResponse, data, success)

SONVELA_JSON_DEFINE(MuteConversationRequest, until)

SONVELA_JSON_DEFINE(MuteConversation, muted_until)

SONVELA_JSON_DEFINE(MuteConversationResponse, data, success)

SONVELA_JSON_DEFINE(MarkRead, last_read_at)

SONVELA_JSON_DEFINE(MarkReadResponse, data, success)

SONVELA_JSON_DEFINE(MarkAllRead, marked_count)

SONVELA_JSON_DEFINE(MarkAllReadResponse, data, success)

SONVELA_JSON_DEFINE(MuteSubscriptionRequest, until)

} // namespace sonvela::sdk::models
