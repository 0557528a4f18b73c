/*
 * Defines the JSON conversions declared in account.h, with one macro line per record naming the
 * members that take part.
 */
#include "sdk/models/account.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(AccountOperation, message)

SONVELA_JSON_DEFINE(SourceInfo, source)

SONVELA_JSON_DEFINE(TokenInfo, token)

SONVELA_JSON_DEFINE(SuspensionStatus, suspended)

SONVELA_JSON_DEFINE(SuspensionReason, reason, report_id)

} // namespace sonvela::sdk::models
