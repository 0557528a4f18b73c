/*
 * Defines the JSON conversions for two cursor pages of bubbles and the data and success envelopes
 * around them.
 */
#include "sdk/models/bubble_pages.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(MyBubblesPage, has_more, items, next_cursor)

SONVELA_JSON_DEFINE(ListMyBubblesResponse, data, success)

SONVELA_JSON_DEFINE(MyBubbleInvitesPage, has_more, items, next_cursor)

SONVELA_JSON_DEFINE(ListMyBubbleInvitesResponse, data, success)

} // namespace sonvela::sdk::models
