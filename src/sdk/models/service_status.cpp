/*
 * Gives the health report and the platform version record their JSON conversion functions.
 */
#include "sdk/models/service_status.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(HealthStatus, missing_config, service, status, timestamp)

SONVELA_JSON_DEFINE(PlatformVersion, latest, min, storeUrl)

} // namespace sonvela::sdk::models
