/*
 * Converts group change results and limit refusals, whose counts sit beside the error object.
 */
#include "sdk/models/group_change.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(GroupChange, changed)

SONVELA_JSON_DEFINE(GroupLimitRefusalError, code, message)

SONVELA_JSON_DEFINE(GroupLimitRefusal, current_count, error, limit, success)

} // namespace sonvela::sdk::models
