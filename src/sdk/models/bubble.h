#pragma once
// Bubbles, their members and acknowledgements, and the bubble invitation body.

#include "sdk/envelope.h"
#include "sdk/models/profile.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// A group that members join and post voxlets to.
struct Bubble {
    std::string created_at;
    std::optional<std::string> description;
    bool is_owner = false;
    std::int64_t member_count = 0;
    std::optional<std::string> my_role;
    std::optional<std::string> my_status;
    std::string name;
    std::optional<std::string> newest_post_at;
    std::optional<bool> notify_new_posts;
    std::optional<Profile> owner;
    std::string public_id;
    std::string updated_at;
    std::string visibility;
    bool operator==(const Bubble&) const = default;
};
void from_json(const nlohmann::json& j, Bubble& v);
void to_json(nlohmann::json& j, const Bubble& v);

/// One member of a bubble.
struct BubbleMember {
    std::string joined_at;
    Profile profile;
    std::string role;
    std::string status;
    bool operator==(const BubbleMember&) const = default;
};
void from_json(const nlohmann::json& j, BubbleMember& v);
void to_json(nlohmann::json& j, const BubbleMember& v);

/// The members of a bubble.
struct BubbleMembers {
    std::vector<BubbleMember> items;
    bool operator==(const BubbleMembers&) const = default;
};
void from_json(const nlohmann::json& j, BubbleMembers& v);
void to_json(nlohmann::json& j, const BubbleMembers& v);

/// Acknowledgement of a bubble action.
struct BubbleOk {
    bool ok = false;
    bool operator==(const BubbleOk&) const = default;
};
void from_json(const nlohmann::json& j, BubbleOk& v);
void to_json(nlohmann::json& j, const BubbleOk& v);

/// The error of a bubble limit refusal.
struct BubbleLimitRefusalError {
    std::optional<std::string> code;
    std::string message;
    bool operator==(const BubbleLimitRefusalError&) const = default;
};
void from_json(const nlohmann::json& j, BubbleLimitRefusalError& v);
void to_json(nlohmann::json& j, const BubbleLimitRefusalError& v);

/// The refusal sent when a bubble limit of the plan is reached.
struct BubbleLimitRefusal {
    std::int64_t current_count = 0;
    BubbleLimitRefusalError error;
    std::int64_t limit = 0;
    bool success = false;
    bool operator==(const BubbleLimitRefusal&) const = default;
};
void from_json(const nlohmann::json& j, BubbleLimitRefusal& v);
void to_json(nlohmann::json& j, const BubbleLimitRefusal& v);

/// The body that invites one person into a bubble.
struct InviteToBubbleRequest {
    std::string user_id;
    bool operator==(const InviteToBubbleRequest&) const = default;
};
void from_json(const nlohmann::json& j, InviteToBubbleRequest& v);
void to_json(nlohmann::json& j, const InviteToBubbleRequest& v);

// Responses: the envelope {"data", "success"} around their payload.
using BubbleResponse = sdk::Envelope<Bubble>;
using BubbleMembersResponse = sdk::Envelope<BubbleMembers>;
using BubbleOkResponse = sdk::Envelope<BubbleOk>;

} // namespace sonvela::sdk::models
