/*
 * Converts the answer of the conversation list to and from JSON.
 */
#include "sdk/models/conversation_list_response.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(ListConversationsResponse, data, success)

} // namespace sonvela::sdk::models
