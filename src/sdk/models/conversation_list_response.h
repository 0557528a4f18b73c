#pragma once
// The answer of the conversation list.

#include "sdk/models/conversations_page.h"

#include <nlohmann/json_fwd.hpp>

namespace sonvela::sdk::models {

/// The answer to GET `/conversations`; read by the conversation list screen.
struct ListConversationsResponse {
    ConversationsPage data;
    bool success = false;

    bool operator==(const ListConversationsResponse&) const = default;
};
void from_json(const nlohmann::json& j, ListConversationsResponse& v);
void to_json(nlohmann::json& j, const ListConversationsResponse& v);

} // namespace sonvela::sdk::models
