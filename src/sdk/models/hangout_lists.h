#pragma once
// Lists around hangouts: open hangouts, the people present, memberships and requests.

#include "sdk/models/hangout.h"
#include "sdk/models/profile.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The paging figures of a hangout page.
struct HangoutListPagination {
    std::int64_t count = 0;
    std::int64_t limit = 0;
    std::int64_t offset = 0;

    bool operator==(const HangoutListPagination&) const = default;
};
void from_json(const nlohmann::json& j, HangoutListPagination& v);
void to_json(nlohmann::json& j, const HangoutListPagination& v);

/// One page of hangouts.
struct HangoutList {
    std::vector<HangoutInfo> hangouts;
    HangoutListPagination pagination;

    bool operator==(const HangoutList&) const = default;
};
void from_json(const nlohmann::json& j, HangoutList& v);
void to_json(nlohmann::json& j, const HangoutList& v);

/// The result of GET `/hangouts` with the query keys `visibility`, `status` and `limit`, read by the hangouts
/// list screen.
struct ListHangoutsResponse {
    HangoutList data;
    bool success = false;

    bool operator==(const ListHangoutsResponse&) const = default;
};
void from_json(const nlohmann::json& j, ListHangoutsResponse& v);
void to_json(nlohmann::json& j, const ListHangoutsResponse& v);

/// The people present in one hangout.
struct HangoutParticipants {
    std::vector<HangoutParticipant> participants;

    bool operator==(const HangoutParticipants&) const = default;
};
void from_json(const nlohmann::json& j, HangoutParticipants& v);
void to_json(nlohmann::json& j, const HangoutParticipants& v);

/// The result of GET `/hangouts/{id}/state`, read by the hangout session.
struct ListHangoutStateResponse {
    HangoutParticipants data;
    bool success = false;

    bool operator==(const ListHangoutStateResponse&) const = default;
};
void from_json(const nlohmann::json& j, ListHangoutStateResponse& v);
void to_json(nlohmann::json& j, const ListHangoutStateResponse& v);

/// One person's membership of a hangout.
struct Membership {
    std::string created_at;
    std::string hangout_id;
    Profile profile;
    std::string profile_id;
    std::string role;

    bool operator==(const Membership&) const = default;
};
void from_json(const nlohmann::json& j, Membership& v);
void to_json(nlohmann::json& j, const Membership& v);

/// The memberships of one hangout.
struct HangoutMemberships {
    std::vector<Membership> memberships;

    bool operator==(const HangoutMemberships&) const = default;
};
void from_json(const nlohmann::json& j, HangoutMemberships& v);
void to_json(nlohmann::json& j, const HangoutMemberships& v);

/// The result of GET `/hangouts/{id}/memberships`, read by the hangout session.
struct ListMembershipsResponse {
    HangoutMemberships data;
    bool success = false;

    bool operator==(const ListMembershipsResponse&) const = default;
};
void from_json(const nlohmann::json& j, ListMembershipsResponse& v);
void to_json(nlohmann::json& j, const ListMembershipsResponse& v);

/// The requests of one hangout.
struct HangoutRequests {
    std::vector<HangoutRequest> requests;

    bool operator==(const HangoutRequests&) const = default;
};
void from_json(const nlohmann::json& j, HangoutRequests& v);
void to_json(nlohmann::json& j, const HangoutRequests& v);

/// A response record whose payload lists the requests of one hangout.
struct ListHangoutRequestsResponse {
    HangoutRequests data;
    bool success = false;

    bool operator==(const ListHangoutRequestsResponse&) const = default;
};
void from_json(const nlohmann::json& j, ListHangoutRequestsResponse& v);
void to_json(nlohmann::json& j, const ListHangoutRequestsResponse& v);

} // namespace sonvela::sdk::models
