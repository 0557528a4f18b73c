/*
 * Converts follow actions, counts, lists, requests and states to and from JSON. Both list kinds
 * page by limit, offset and total, and their entries repeat the same ten profile keys, so a change
 * to those keys has to be made in both.
 */
#include "sdk/models/follow.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// FollowCreateResultResponse below carries success at two levels, as in {"data": {"success": true,
// "follow_status": ...}, "success": true}; the inner one belongs to FollowCreateResult.
SONVELA_JSON_DEFINE(FollowActionResponse, data, success)

SONVELA_JSON_DEFINE(FollowCounts, follower_count, following_count)

SONVELA_JSON_DEFINE(FollowCountsResponse, data, success)

SONVELA_JSON_DEFINE(FollowCreateResult, success, follow_status)

SONVELA_JSON_DEFINE(FollowCreateResultResponse, data, success)

SONVELA_JSON_DEFINE(FollowListEntry, avatar_url, bio, created_at, full_name, id, pronouns,
                    require_follow_approval, username, website, who_can_message, follow_status, is_following)

SONVELA_JSON_DEFINE(FollowList, items, limit, offset, total)

SONVELA_JSON_DEFINE(FollowListResponse, data, success)

SONVELA_JSON_DEFINE(FollowRequestEntry, avatar_url, bio, created_at, full_name, id, pronouns,
                    require_follow_approval, username, website, who_can_message, requested_at)

SONVELA_JSON_DEFINE(FollowRequestList, items, limit, offset, total)

SONVELA_JSON_DEFINE(FollowRequestListResponse, data, success)

SONVELA_JSON_DEFINE(FollowState, follow_status, is_following, notify_new_voxlets)

SONVELA_JSON_DEFINE(FollowStateResponse, data, success)

SONVELA_JSON_DEFINE(FollowProfileRequest, notify_new_voxlets)

} // namespace sonvela::sdk::models
