#pragma once
// Follow counts, follower and following lists, follow requests and the follow body.

#include "sdk/models/voxlet.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The answer of unfollowing and of accepting or declining a follow request.
struct FollowActionResponse {
    ActionResult data;
    bool success = false;

    bool operator==(const FollowActionResponse&) const = default;
};
void from_json(const nlohmann::json& j, FollowActionResponse& v);
void to_json(nlohmann::json& j, const FollowActionResponse& v);

/// The counts of one profile.
struct FollowCounts {
    std::int64_t follower_count = 0;
    std::int64_t following_count = 0;

    bool operator==(const FollowCounts&) const = default;
};
void from_json(const nlohmann::json& j, FollowCounts& v);
void to_json(nlohmann::json& j, const FollowCounts& v);

/// The result of GET `/follows/counts/{id}`, read by the profile page and by the profile card.
struct FollowCountsResponse {
    FollowCounts data;
    bool success = false;

    bool operator==(const FollowCountsResponse&) const = default;
};
void from_json(const nlohmann::json& j, FollowCountsResponse& v);
void to_json(nlohmann::json& j, const FollowCountsResponse& v);

/// The state of a follow just requested.
struct FollowCreateResult {
    bool success = false;
    std::string follow_status;

    bool operator==(const FollowCreateResult&) const = default;
};
void from_json(const nlohmann::json& j, FollowCreateResult& v);
void to_json(nlohmann::json& j, const FollowCreateResult& v);

/// The result of POST `/profiles/{id}/follow`, read by the follow action.
struct FollowCreateResultResponse {
    FollowCreateResult data;
    bool success = false;

    bool operator==(const FollowCreateResultResponse&) const = default;
};
void from_json(const nlohmann::json& j, FollowCreateResultResponse& v);
void to_json(nlohmann::json& j, const FollowCreateResultResponse& v);

/// One person in a follower or following list: the profile keys, then the viewer's follow state.
struct FollowListEntry {
    std::optional<std::string> avatar_url;
    std::optional<std::string> bio;
    std::string created_at;
    std::optional<std::string> full_name;
    std::string id;
    std::optional<std::string> pronouns;
    std::optional<bool> require_follow_approval;
    std::string username;
    std::optional<std::string> website;
    std::optional<std::string> who_can_message;
    std::optional<std::string> follow_status;
    std::optional<bool> is_following;

    bool operator==(const FollowListEntry&) const = default;
};
void from_json(const nlohmann::json& j, FollowListEntry& v);
void to_json(nlohmann::json& j, const FollowListEntry& v);

/// One page of a profile's followers or of the people it follows (offset paging).
struct FollowList {
    std::vector<FollowListEntry> items;
    std::int64_t limit = 0;
    std::int64_t offset = 0;
    std::int64_t total = 0;

    bool operator==(const FollowList&) const = default;
};
void from_json(const nlohmann::json& j, FollowList& v);
void to_json(nlohmann::json& j, const FollowList& v);

/// The answer of GET `/profiles/{id}/followers` and `/profiles/{id}/following`.
struct FollowListResponse {
    FollowList data;
    bool success = false;

    bool operator==(const FollowListResponse&) const = default;
};
void from_json(const nlohmann::json& j, FollowListResponse& v);
void to_json(nlohmann::json& j, const FollowListResponse& v);

/// One received follow request: the requester's profile keys, then when it was made.
struct FollowRequestEntry {
    std::optional<std::string> avatar_url;
    std::optional<std::string> bio;
    std::string created_at;
    std::optional<std::string> full_name;
    std::string id;
    std::optional<std::string> pronouns;
    std::optional<bool> require_follow_approval;
    std::string username;
    std::optional<std::string> website;
    std::optional<std::string> who_can_message;
    std::string requested_at;

    bool operator==(const FollowRequestEntry&) const = default;
};
void from_json(const nlohmann::json& j, FollowRequestEntry& v);
void to_json(nlohmann::json& j, const FollowRequestEntry& v);

/// One page of the pending follow requests that other members have sent to the signed-in member (offset
/// paging).
struct FollowRequestList {
    std::vector<FollowRequestEntry> items;
    std::int64_t limit = 0;
    std::int64_t offset = 0;
    std::int64_t total = 0;

    bool operator==(const FollowRequestList&) const = default;
};
void from_json(const nlohmann::json& j, FollowRequestList& v);
void to_json(nlohmann::json& j, const FollowRequestList& v);

/// The result of GET `/follows/requests` with the query keys `limit` and `offset`, read by the
/// follow-requests page.
struct FollowRequestListResponse {
    FollowRequestList data;
    bool success = false;

    bool operator==(const FollowRequestListResponse&) const = default;
};
void from_json(const nlohmann::json& j, FollowRequestListResponse& v);
void to_json(nlohmann::json& j, const FollowRequestListResponse& v);

/// The signed-in member's follow state toward one profile together with the notice setting for that profile's
/// new voxlets.
struct FollowState {
    std::optional<std::string> follow_status;
    bool is_following = false;
    std::optional<bool> notify_new_voxlets;

    bool operator==(const FollowState&) const = default;
};
void from_json(const nlohmann::json& j, FollowState& v);
void to_json(nlohmann::json& j, const FollowState& v);

/// The response form of `FollowState`; no request of the client returns it.
struct FollowStateResponse {
    FollowState data;
    bool success = false;

    bool operator==(const FollowStateResponse&) const = default;
};
void from_json(const nlohmann::json& j, FollowStateResponse& v);
void to_json(nlohmann::json& j, const FollowStateResponse& v);

/// The body of POST `/profiles/{id}/follow`, made by the follow action.
struct FollowProfileRequest {
    std::optional<bool> notify_new_voxlets;

    bool operator==(const FollowProfileRequest&) const = default;
};
void from_json(const nlohmann::json& j, FollowProfileRequest& v);
void to_json(nlohmann::json& j, const FollowProfileRequest& v);

} // namespace sonvela::sdk::models
