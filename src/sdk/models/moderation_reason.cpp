/*
 * Defines the JSON conversions of ModerationReason; ReportReasonSummary is an alias and shares
 * them.
 */
#include "sdk/models/moderation_reason.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(ModerationReason, description, id, label)

} // namespace sonvela::sdk::models
