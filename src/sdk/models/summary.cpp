/*
 * Defines the JSON conversion of the member's counters; the SummaryLimits nested in Summary needs
 * its own pair of functions for that.
 */
#include "sdk/models/summary.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(SummaryLimits, import_cooldown_until, imports_used_today, recording_cooldown_until)

SONVELA_JSON_DEFINE(Summary, active_hangouts, limits, open_reports, pending_avatars, pending_follow_requests,
                    pending_group_invitations, role, unread_messages, unread_notifications)

} // namespace sonvela::sdk::models
