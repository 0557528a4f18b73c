/*
 * Defines the JSON conversion of the member's plan and of its response, which is a struct of its
 * own rather than the shared envelope template.
 */
#include "sdk/models/subscription.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(MySubscription, cooldown_seconds, expires_at, max_bubbles, max_duration_seconds, max_pins,
                    max_playlist_items, max_playlists, max_private_bubbles, max_url_import_duration_seconds,
                    plan_name, plan_slug, url_import_cooldown_seconds, url_imports_per_day)

SONVELA_JSON_DEFINE(MySubscriptionResponse, data, success)

} // namespace sonvela::sdk::models
