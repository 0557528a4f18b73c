/*
 * Defines the JSON reading and writing of these small results, one macro line per struct. Each
 * payload stands before the envelope that holds it as data beside a success flag.
 */
#include "sdk/models/update_results.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(UnreadCount, unread_count)

SONVELA_JSON_DEFINE(UnreadCountResponse, data, success)

SONVELA_JSON_DEFINE(MembershipChange, membership, ok)

SONVELA_JSON_DEFINE(MembershipChangeResponse, data, success)

SONVELA_JSON_DEFINE(MembershipStatus, is_member, role)

SONVELA_JSON_DEFINE(MembershipStatusResponse, data, success)

SONVELA_JSON_DEFINE(UsernameAvailability, available, username)

SONVELA_JSON_DEFINE(UsernameAvailabilityResponse, data, success)

} // namespace sonvela::sdk::models
