#pragma once
// Small results that stand beside the update bodies: an unread count, a membership change, a
// membership state and a user name check.

#include "sdk/models/hangout.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// A count of unread items.
struct UnreadCount {
    std::int64_t unread_count = 0;

    bool operator==(const UnreadCount&) const = default;
};
void from_json(const nlohmann::json& j, UnreadCount& v);
void to_json(nlohmann::json& j, const UnreadCount& v);

/// The envelope of an unread count.
struct UnreadCountResponse {
    UnreadCount data;
    bool success = false;

    bool operator==(const UnreadCountResponse&) const = default;
};
void from_json(const nlohmann::json& j, UnreadCountResponse& v);
void to_json(nlohmann::json& j, const UnreadCountResponse& v);

/// A hangout membership together with an ok flag.
struct MembershipChange {
    HangoutMembership membership;
    bool ok = false;

    bool operator==(const MembershipChange&) const = default;
};
void from_json(const nlohmann::json& j, MembershipChange& v);
void to_json(nlohmann::json& j, const MembershipChange& v);

/// The envelope of a membership change.
struct MembershipChangeResponse {
    MembershipChange data;
    bool success = false;

    bool operator==(const MembershipChangeResponse&) const = default;
};
void from_json(const nlohmann::json& j, MembershipChangeResponse& v);
void to_json(nlohmann::json& j, const MembershipChangeResponse& v);

/// Whether a profile is a member, and in which role.
struct MembershipStatus {
    bool is_member = false;
    std::optional<std::string> role;

    bool operator==(const MembershipStatus&) const = default;
};
void from_json(const nlohmann::json& j, MembershipStatus& v);
void to_json(nlohmann::json& j, const MembershipStatus& v);

/// The envelope of a membership status.
struct MembershipStatusResponse {
    MembershipStatus data;
    bool success = false;

    bool operator==(const MembershipStatusResponse&) const = default;
};
void from_json(const nlohmann::json& j, MembershipStatusResponse& v);
void to_json(nlohmann::json& j, const MembershipStatusResponse& v);

/// Whether a user name is free.
struct UsernameAvailability {
    bool available = false;
    std::string username;

    bool operator==(const UsernameAvailability&) const = default;
};
void from_json(const nlohmann::json& j, UsernameAvailability& v);
void to_json(nlohmann::json& j, const UsernameAvailability& v);

/// The envelope of a user name check.
struct UsernameAvailabilityResponse {
    UsernameAvailability data;
    bool success = false;

    bool operator==(const UsernameAvailabilityResponse&) const = default;
};
void from_json(const nlohmann::json& j, UsernameAvailabilityResponse& v);
void to_json(nlohmann::json& j, const UsernameAvailabilityResponse& v);

} // namespace sonvela::sdk::models
