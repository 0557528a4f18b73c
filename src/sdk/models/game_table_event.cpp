/*
 * Converts table channel publications, leaving the nested events and view to GameEvent and
 * GameView.
 */
#include "sdk/models/game_table_event.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(GameTableEventViewer, kind, seat)

SONVELA_JSON_DEFINE(GameTableEvent, at, events, seq, view, viewer, table_id, type)

} // namespace sonvela::sdk::models
