/*
 * Supplies the JSON conversions declared in the header for the catalogue, a game's detail, its
 * rules, layout and sounds. Larger records rely on the conversions of the records they hold, so a
 * detail reply runs down through GameDetailData and GameDetail to the layout, rules and sound
 * table.
 */
#include "sdk/models/game_catalogue.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// These thirteen names appear again at the head of the GameDetail list, as the two structs share
// no base; a new entry member must be added to both structs and both lists.
SONVELA_JSON_DEFINE(GameCatalogueEntry, action_schema, key, max_seats, min_renderer_version, min_seats, name,
                    options_schema, rules_version, simultaneous, status, summary, supports_host,
                    supports_spectators)

SONVELA_JSON_DEFINE(GameCatalogue, games)

SONVELA_JSON_DEFINE(GameCatalogueResponse, data, success)

SONVELA_JSON_DEFINE(GameBoardLayout, caption, fold, links, outside)

SONVELA_JSON_DEFINE(GameZoneLayout, area, arrange, board, columns, size)

SONVELA_JSON_DEFINE(GameTableLayout, surface, tones, zones)

SONVELA_JSON_DEFINE(GameRulesBlock, kind, text, items)

SONVELA_JSON_DEFINE(GameRulesSection, body, id, title)

SONVELA_JSON_DEFINE(GameRules, sections, summary)

SONVELA_JSON_DEFINE(GameSoundCues, bad, draw, end, good, play, turn)

SONVELA_JSON_DEFINE(GameLocalSounds, countdown, refused)

SONVELA_JSON_DEFINE(GameSoundTable, bank, cues, events, local, tokens)

SONVELA_JSON_DEFINE(GameDetail, action_schema, key, max_seats, min_renderer_version, min_seats, name,
                    options_schema, rules_version, simultaneous, status, summary, supports_host,
                    supports_spectators, layout, rules, sounds)

SONVELA_JSON_DEFINE(GameDetailData, game)

SONVELA_JSON_DEFINE(GameDetailResponse, data, success)

} // namespace sonvela::sdk::models
