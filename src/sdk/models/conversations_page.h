#pragma once
// The cursor page of the conversation list.

#include "sdk/envelope.h"
#include "sdk/models/conversation.h"

#include <nlohmann/json_fwd.hpp>

namespace sonvela::sdk::models {

// Pages in the shared page shapes.
using ConversationsPage = sdk::CursorPage<ConversationListItem>;

} // namespace sonvela::sdk::models
