#pragma once
// What the conversation routes take from the group routes: a group's own facts in a detail, and
// starting a group from POST /conversations.

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace httplib {
struct Response;
}

namespace sonvela::fakeservice {

struct ServiceState;

/// Adds a group's roles, invitations, settings and photo to the detail the member reads.
void addGroupFacts(const nlohmann::json& conversation, const std::string& me, nlohmann::json& detail);
/// Answers a POST /conversations of type "group" from `me`.
void createGroupConversation(ServiceState& state, const std::string& me, const nlohmann::json& body,
                             httplib::Response& res);

} // namespace sonvela::fakeservice
