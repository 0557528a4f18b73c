/*
 * Converts the bodies that create a table or send an action; GameActionBody carries only type, so
 * an action's other keys have no place here.
 */
#include "sdk/models/game_requests.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(TableBot, skill)

SONVELA_JSON_DEFINE(CreateTableVenue, type, hangout_id, conversation_id)

SONVELA_JSON_DEFINE(CreateTableRequest, bots, game_key, options, pace, renderer, venue)

SONVELA_JSON_DEFINE(GameActionBody, type)

SONVELA_JSON_DEFINE(SendGameActionRequest, action, based_on_seq, client_id)

} // namespace sonvela::sdk::models
