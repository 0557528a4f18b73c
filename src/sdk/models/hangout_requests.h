#pragma once
// Hand, chat and role bodies of a hangout and their results.

#include "sdk/envelope.h"
#include "sdk/models/hangout.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The body that changes a hand in a hangout.
struct SetHandRequest {
    std::optional<std::string> state;
    std::optional<std::string> target_profile_id;
    bool operator==(const SetHandRequest&) const = default;
};
void from_json(const nlohmann::json& j, SetHandRequest& v);
void to_json(nlohmann::json& j, const SetHandRequest& v);

/// The body of one hangout chat line.
struct SendHangoutChatRequest {
    std::string content;
    bool operator==(const SendHangoutChatRequest&) const = default;
};
void from_json(const nlohmann::json& j, SendHangoutChatRequest& v);
void to_json(nlohmann::json& j, const SendHangoutChatRequest& v);

/// The chat line as the server stored it.
struct SendHangoutChat {
    HangoutChatMessage message;
    bool operator==(const SendHangoutChat&) const = default;
};
void from_json(const nlohmann::json& j, SendHangoutChat& v);
void to_json(nlohmann::json& j, const SendHangoutChat& v);

/// The body that changes a participant's role in a hangout.
struct SetHangoutRoleRequest {
    std::string role;
    std::string target_profile_id;
    bool operator==(const SetHangoutRoleRequest&) const = default;
};
void from_json(const nlohmann::json& j, SetHangoutRoleRequest& v);
void to_json(nlohmann::json& j, const SetHangoutRoleRequest& v);

/// Profile ids a hangout notification left out, by reason.
struct HangoutNotifyFiltered {
    std::vector<std::string> banned;
    std::vector<std::string> duplicates;
    std::vector<std::string> not_following;
    std::vector<std::string> self;
    bool operator==(const HangoutNotifyFiltered&) const = default;
};
void from_json(const nlohmann::json& j, HangoutNotifyFiltered& v);
void to_json(nlohmann::json& j, const HangoutNotifyFiltered& v);

/// The result of notifying profiles about a hangout.
struct HangoutNotifyResult {
    HangoutNotifyFiltered filtered_profile_ids;
    std::string hangout_id;
    std::vector<std::string> notified_profile_ids;
    bool ok = false;
    bool operator==(const HangoutNotifyResult&) const = default;
};
void from_json(const nlohmann::json& j, HangoutNotifyResult& v);
void to_json(nlohmann::json& j, const HangoutNotifyResult& v);

// Responses: the envelope {"data", "success"} around their payload.
using SendHangoutChatResponse = sdk::Envelope<SendHangoutChat>;
using HangoutNotifyResultResponse = sdk::Envelope<HangoutNotifyResult>;

} // namespace sonvela::sdk::models
