/*
 * Defines the JSON conversions of plans, the grant request and the grant's result. Plan holds
 * features as a raw nlohmann::json value, which needs the complete type, so its header includes
 * json.hpp and not just json_fwd.hpp.
 */
#include "sdk/models/plan.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(Plan, cooldown_seconds, currency, external_price_id, features, max_bubbles,
                    max_duration_seconds, max_pins, max_playlist_items, max_playlists, max_private_bubbles,
                    max_url_import_duration_seconds, name, price_amount, slug, url_import_cooldown_seconds,
                    url_imports_per_day)

SONVELA_JSON_DEFINE(PlanList, plans)

SONVELA_JSON_DEFINE(GrantPlanRequest, months, plan_slug, reason)

SONVELA_JSON_DEFINE(PlanGrant, action, expires_at, plan_name, plan_slug, status, user_id)

} // namespace sonvela::sdk::models
