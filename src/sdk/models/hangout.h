#pragma once
// Hangouts, their participants, chat lines and head counts, and the moderation bodies.

#include "sdk/envelope.h"
#include "sdk/models/profile.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One raised hand in a hangout.
struct HandRaise {
    std::string created_at;
    std::string hangout_id;
    std::string id;
    Profile profile;
    std::string state;
    bool operator==(const HandRaise&) const = default;
};
void from_json(const nlohmann::json& j, HandRaise& v);
void to_json(nlohmann::json& j, const HandRaise& v);
/// The same record under its other name.
using HangoutRequest = HandRaise;

/// A hangout as returned after creating or editing it.
struct Hangout {
    std::optional<std::string> closed_at;
    std::optional<std::string> closed_by_profile_id;
    std::string created_at;
    std::optional<std::string> description;
    std::string id;
    std::int64_t max_speakers = 0;
    std::string owner_profile_id;
    std::optional<std::string> pin_until;
    std::string title;
    std::string visibility;
    bool operator==(const Hangout&) const = default;
};
void from_json(const nlohmann::json& j, Hangout& v);
void to_json(nlohmann::json& j, const Hangout& v);

/// The body that bans a person from a hangout.
struct HangoutBanRequest {
    std::optional<std::int64_t> minutes;
    std::optional<std::string> reason;
    std::string target_profile_id;
    bool operator==(const HangoutBanRequest&) const = default;
};
void from_json(const nlohmann::json& j, HangoutBanRequest& v);
void to_json(nlohmann::json& j, const HangoutBanRequest& v);

/// The author of a hangout chat line.
struct HangoutChatSender {
    std::optional<std::string> avatar_url;
    std::optional<std::string> full_name;
    std::string id;
    std::optional<std::string> username;
    bool operator==(const HangoutChatSender&) const = default;
};
void from_json(const nlohmann::json& j, HangoutChatSender& v);
void to_json(nlohmann::json& j, const HangoutChatSender& v);

/// One chat line of a hangout.
struct HangoutChatMessage {
    std::string content;
    std::string created_at;
    std::string hangout_id;
    std::string id;
    HangoutChatSender sender;
    bool operator==(const HangoutChatMessage&) const = default;
};
void from_json(const nlohmann::json& j, HangoutChatMessage& v);
void to_json(nlohmann::json& j, const HangoutChatMessage& v);

/// A person's role in a hangout.
struct HangoutMemberRole {
    std::string hangout_id;
    std::string profile_id;
    std::string role;
    bool operator==(const HangoutMemberRole&) const = default;
};
void from_json(const nlohmann::json& j, HangoutMemberRole& v);
void to_json(nlohmann::json& j, const HangoutMemberRole& v);
/// The same record under its other name.
using HangoutMembership = HangoutMemberRole;

/// One person in a hangout room.
struct HangoutParticipant {
    std::optional<std::string> hand_raised_at;
    std::string hand_state;
    bool is_speaker = false;
    std::optional<std::string> last_joined_at;
    std::optional<std::string> last_seen_at;
    Profile profile;
    bool server_muted = false;
    bool operator==(const HangoutParticipant&) const = default;
};
void from_json(const nlohmann::json& j, HangoutParticipant& v);
void to_json(nlohmann::json& j, const HangoutParticipant& v);

/// Who is in a room, for a look without joining.
struct HangoutPeek {
    std::int64_t audience_count = 0;
    std::vector<Profile> on_stage;
    std::int64_t on_stage_count = 0;
    bool operator==(const HangoutPeek&) const = default;
};
void from_json(const nlohmann::json& j, HangoutPeek& v);
void to_json(nlohmann::json& j, const HangoutPeek& v);

/// The body that notifies chosen profiles about a hangout.
struct HangoutNotifyRequest {
    std::optional<std::string> message;
    std::vector<std::string> target_profile_ids;
    bool operator==(const HangoutNotifyRequest&) const = default;
};
void from_json(const nlohmann::json& j, HangoutNotifyRequest& v);
void to_json(nlohmann::json& j, const HangoutNotifyRequest& v);

/// The body of a moderation step that names one person.
struct HangoutTargetRequest {
    std::string target_profile_id;
    bool operator==(const HangoutTargetRequest&) const = default;
};
void from_json(const nlohmann::json& j, HangoutTargetRequest& v);
void to_json(nlohmann::json& j, const HangoutTargetRequest& v);

/// The head count of a room.
struct HangoutOccupancy {
    std::int64_t audience = 0;
    std::int64_t on_stage = 0;
    bool operator==(const HangoutOccupancy&) const = default;
};
void from_json(const nlohmann::json& j, HangoutOccupancy& v);
void to_json(nlohmann::json& j, const HangoutOccupancy& v);

/// A hangout as listed or fetched, with its host and head count.
struct HangoutInfo {
    std::optional<std::string> closed_at;
    std::string created_at;
    std::optional<std::string> description;
    std::string id;
    std::int64_t max_speakers = 0;
    std::optional<HangoutOccupancy> occupancy;
    Profile owner;
    std::string title;
    std::string visibility;
    bool operator==(const HangoutInfo&) const = default;
};
void from_json(const nlohmann::json& j, HangoutInfo& v);
void to_json(nlohmann::json& j, const HangoutInfo& v);

// Responses: the envelope {"data", "success"} around their payload.
using GetHangoutResponse = sdk::Envelope<HangoutInfo>;
using HangoutPeekResponse = sdk::Envelope<HangoutPeek>;
using HangoutSuccessResponse = sdk::Envelope<Hangout>;

} // namespace sonvela::sdk::models
