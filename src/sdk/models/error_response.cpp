/*
 * Converts the error body, whose details sit under error rather than data.
 */
#include "sdk/models/error_response.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(ErrorInfo, code, message)

SONVELA_JSON_DEFINE(ErrorResponse, error, success)

} // namespace sonvela::sdk::models
