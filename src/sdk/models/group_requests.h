#pragma once
// Role and add-member bodies of a group conversation and their results.

#include "sdk/envelope.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The body that changes a member's role in a group.
struct SetMemberRoleRequest {
    std::string role;
    bool operator==(const SetMemberRoleRequest&) const = default;
};
void from_json(const nlohmann::json& j, SetMemberRoleRequest& v);
void to_json(nlohmann::json& j, const SetMemberRoleRequest& v);

/// The body that adds people to a group conversation.
struct AddGroupMembersRequest {
    std::vector<std::string> user_ids;
    bool operator==(const AddGroupMembersRequest&) const = default;
};
void from_json(const nlohmann::json& j, AddGroupMembersRequest& v);
void to_json(nlohmann::json& j, const AddGroupMembersRequest& v);

/// Who was added, invited or left out of a group.
struct AddGroupMembers {
    std::vector<std::string> added;
    std::vector<std::string> invited;
    std::vector<std::string> not_added;
    bool operator==(const AddGroupMembers&) const = default;
};
void from_json(const nlohmann::json& j, AddGroupMembers& v);
void to_json(nlohmann::json& j, const AddGroupMembers& v);

// Responses: the envelope {"data", "success"} around their payload.
using AddGroupMembersResponse = sdk::Envelope<AddGroupMembers>;

} // namespace sonvela::sdk::models
