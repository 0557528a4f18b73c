/*
 * Defines the JSON conversions of the offered reactions and the ordered list holding them.
 */
#include "sdk/models/reaction_type.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(ReactionType, emoji, name, sentiment)

SONVELA_JSON_DEFINE(ReactionTypesList, reaction_types)

} // namespace sonvela::sdk::models
