#pragma once
// Request builders for one joined hangout under "/hangouts/{id}": its details, the media token,
// closing it, the participant state and memberships, chat, hands, moderation, roles and edits.

#include "sdk/request.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk {

namespace models {
struct CreateHangoutRequest;
}

/// The query of GET "/hangouts": each optional pair only when set, always in this order.
struct HangoutListQuery {
    std::optional<std::string> visibility = "public";
    std::optional<std::string> status = "open";
    std::optional<std::string> ownerId;
    std::optional<int> limit = 50;
    std::optional<int> offset;
};

/// GET "/hangouts" with visibility, status, owner_id, limit and offset as set.
Request hangoutListRequest(const HangoutListQuery& query = {});
/// GET "/hangouts/{id}/peek".
Request hangoutPeekRequest(const std::string& hangoutId);
/// POST "/hangouts" with the body as given.
Request createHangoutRequest(const models::CreateHangoutRequest& body);

/// GET "/hangouts/{id}".
Request hangoutDetailsRequest(const std::string& hangoutId);
/// POST "/hangouts/{id}/token" with {} (no lifetime asked for).
Request hangoutTokenRequest(const std::string& hangoutId);
/// POST "/hangouts/{id}/close".
Request closeHangoutRequest(const std::string& hangoutId);
/// GET "/hangouts/{id}/state".
Request hangoutStateRequest(const std::string& hangoutId);
/// GET "/hangouts/{id}/memberships".
Request hangoutMembershipsRequest(const std::string& hangoutId);
/// POST "/hangouts/{id}/chat" with {"content"} unchanged.
Request hangoutChatRequest(const std::string& hangoutId, const std::string& content);
/// POST "/hangouts/{id}/hand" with "state" and, for someone else's hand, "target_profile_id".
Request hangoutHandRequest(const std::string& hangoutId, const std::string& state,
                           const std::optional<std::string>& target = std::nullopt);
/// POST "/hangouts/{id}/{action}" with {"target_profile_id"}; action is "approve", "demote" or "kick".
Request hangoutTargetRequest(const std::string& hangoutId, const std::string& action,
                             const std::string& target);
/// POST "/hangouts/{id}/ban" with the target and, when given, the minutes.
Request hangoutBanRequest(const std::string& hangoutId, const std::string& target,
                          std::optional<std::int64_t> minutes);
/// PUT "/hangouts/{id}/role" with {"role", "target_profile_id"}.
Request hangoutRoleRequest(const std::string& hangoutId, const std::string& target, const std::string& role);
/// PATCH "/hangouts/{id}" with only the fields given.
Request editHangoutRequest(const std::string& hangoutId, const std::optional<std::string>& title,
                           const std::optional<std::string>& description);

} // namespace sonvela::sdk
