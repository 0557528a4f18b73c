/*
 * Defines the JSON conversion of the zones list's count, limit and offset.
 */
#include "sdk/models/zones_pagination.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(ZonesPagination, count, limit, offset)

} // namespace sonvela::sdk::models
