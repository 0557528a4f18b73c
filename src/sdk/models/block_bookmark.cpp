/*
 * Defines the JSON conversions for the answer to a bookmark action.
 */
#include "sdk/models/block_bookmark.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(BookmarkAction, is_bookmarked, is_saved, ok)

} // namespace sonvela::sdk::models
