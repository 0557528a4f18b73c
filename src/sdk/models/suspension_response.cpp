/*
 * Defines the JSON conversion of the suspension answer and its success flag.
 */
#include "sdk/models/suspension_response.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(SuspensionStatusResponse, data, success)

} // namespace sonvela::sdk::models
