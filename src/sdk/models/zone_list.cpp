/*
 * Defines the JSON conversions of a zone and of a page of zones, each with its response envelope.
 */
#include "sdk/models/zone_list.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(Zone, allowedContentTypes, can_post, description, name, slug)

SONVELA_JSON_DEFINE(ZoneResponse, data, success)

SONVELA_JSON_DEFINE(ZonesList, pagination, zones)

SONVELA_JSON_DEFINE(ZonesListResponse, data, success)

} // namespace sonvela::sdk::models
