/*
 * Defines the JSON conversions of a notification page, its entries and the action answer.
 * NotificationActionResponse is a struct of its own, not an sdk::Envelope alias, so its data and
 * success are listed here.
 */
#include "sdk/models/notification.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(NotificationPreview, author, snippet, title)

SONVELA_JSON_DEFINE(NotificationTarget, id, preview, type)

SONVELA_JSON_DEFINE(NotificationTargetEntities, bubble, comment, voxlet)

SONVELA_JSON_DEFINE(Notification, actors, id, read_at, target, target_entities, type, updated_at)

SONVELA_JSON_DEFINE(NotificationList, items, limit, offset, total, unread_count)

SONVELA_JSON_DEFINE(NotificationActionResponse, data, success)

} // namespace sonvela::sdk::models
