/*
 * Gives the hangout list records their JSON conversions, from the paging figures and items out to
 * the responses that wrap them.
 */
#include "sdk/models/hangout_lists.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// A member added to a struct must be listed here too, or operator== compares it while JSON drops
// it.
SONVELA_JSON_DEFINE(HangoutListPagination, count, limit, offset)

SONVELA_JSON_DEFINE(HangoutList, hangouts, pagination)

SONVELA_JSON_DEFINE(ListHangoutsResponse, data, success)

SONVELA_JSON_DEFINE(HangoutParticipants, participants)

SONVELA_JSON_DEFINE(ListHangoutStateResponse, data, success)

SONVELA_JSON_DEFINE(Membership, created_at, hangout_id, profile, profile_id, role)

SONVELA_JSON_DEFINE(HangoutMemberships, memberships)

SONVELA_JSON_DEFINE(ListMembershipsResponse, data, success)

SONVELA_JSON_DEFINE(HangoutRequests, requests)

SONVELA_JSON_DEFINE(ListHangoutRequestsResponse, data, success)

} // namespace sonvela::sdk::models
