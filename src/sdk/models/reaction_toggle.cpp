/*
 * Defines the JSON conversions of a reaction toggle, including the response struct, which is not
 * an sdk::Envelope alias.
 */
#include "sdk/models/reaction_toggle.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(ToggleReaction, action, reaction_type)

SONVELA_JSON_DEFINE(ToggleReactionRequest, reaction_type)

SONVELA_JSON_DEFINE(ToggleReactionResponse, data, success)

} // namespace sonvela::sdk::models
