/*
 * Converts role and add-member bodies, and the result that sorts people into three lists.
 */
#include "sdk/models/group_requests.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(SetMemberRoleRequest, role)

SONVELA_JSON_DEFINE(AddGroupMembersRequest, user_ids)

SONVELA_JSON_DEFINE(AddGroupMembers, added, invited, not_added)

} // namespace sonvela::sdk::models
