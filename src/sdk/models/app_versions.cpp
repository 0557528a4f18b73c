/*
 * Defines the JSON conversions for the version pair and its envelope.
 */
#include "sdk/models/app_versions.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(AppVersions, android, ios)

SONVELA_JSON_DEFINE(AppVersionsResponse, data, success)

} // namespace sonvela::sdk::models
