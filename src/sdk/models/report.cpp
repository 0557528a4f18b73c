/*
 * Defines the JSON conversions of report reasons and reports. ReportReasonsResponse wraps a plain
 * vector, so no list type appears here.
 */
#include "sdk/models/report.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(ReportReason, category_id, default_severity, description, id, is_active, key, label,
                    target_types)

SONVELA_JSON_DEFINE(Report, created_at, id, message, status)

} // namespace sonvela::sdk::models
