/*
 * Defines the JSON conversion of the settings list and its success flag.
 */
#include "sdk/models/user_settings_response.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(UserSettingsResponse, data, success)

} // namespace sonvela::sdk::models
