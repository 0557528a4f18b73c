/*
 * Defines the JSON conversions for game tables, from parts such as seats, pieces and actions up to
 * the views, states and updates built around them. The table state and the update share at, seq,
 * view and viewer; the state adds the table and its recent events, the update a list of events.
 * Responses carry their payload in data, except the error response, which uses error.
 */
#include "sdk/models/game.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// Several records below repeat the keys of a shorter one and add their own, so a key added to the
// shorter list has to be added to the longer one too if they are to stay in step. GameMyTable has
// the fifteen keys of GameTableSummary plus place, GameView the eleven of GameViewBase plus five,
// GameTableSnapshot the eight of GameTableState plus layout and sounds, GameUpdateReply the five
// of GameUpdate plus replayed, and GameRecentEvent the four of GameEvent plus seq.
SONVELA_JSON_DEFINE(GameActionConstraints, max, min, zone)

SONVELA_JSON_DEFINE(GameTableCreator, id, name)

SONVELA_JSON_DEFINE(GameTableVenue, type, hangout_id, conversation_id)

SONVELA_JSON_DEFINE(GameTableSummary, created_at, created_by, end_reason, ended_at, game_key,
                    min_renderer_version, name, pace, public_id, rules_version, seed_hash, started_at, status,
                    text_policy, venue)

SONVELA_JSON_DEFINE(GameMySeat, seat)

SONVELA_JSON_DEFINE(GameRecentEvent, cue, seq, text, token, type)

SONVELA_JSON_DEFINE(GameMoveBody, type)

SONVELA_JSON_DEFINE(GameMove, body, label)

SONVELA_JSON_DEFINE(GameAction, constraints, hint, id, kind, label, moves, params)

SONVELA_JSON_DEFINE(GameCountdown, announce_at_ms, deadline_at, label, remaining_ms)

SONVELA_JSON_DEFINE(GameHost, answered, can_next, can_reveal, total)

SONVELA_JSON_DEFINE(GameInfoItem, id, label, value)

SONVELA_JSON_DEFINE(GamePrompt, focus, key, text)

SONVELA_JSON_DEFINE(GameSeatUser, id, name)

SONVELA_JSON_DEFINE(GameSeat, is_bot, is_turn, is_you, label, name, score, seat, state, user)

SONVELA_JSON_DEFINE(GamePoint, x, y)

SONVELA_JSON_DEFINE(GamePiece, at, face, face_up, id, kind, label, moves, reveal, seats, selectable, selected,
                    to, token, value)

SONVELA_JSON_DEFINE(GameZone, id, label, layout, pieces)

SONVELA_JSON_DEFINE(GameView, actions, aside, attribution, countdown, host, info, phase, prompt, seats,
                    status, zones, game_key, rules_version, seed, seed_hash, seq)

SONVELA_JSON_DEFINE(GameViewer, kind, seat)

SONVELA_JSON_DEFINE(GameTableState, at, channel, my_seat, recent, seq, table, view, viewer)

SONVELA_JSON_DEFINE(GameEvent, cue, text, token, type)

SONVELA_JSON_DEFINE(GameUpdate, at, events, seq, view, viewer)

SONVELA_JSON_DEFINE(GameViewBase, actions, aside, attribution, countdown, host, info, phase, prompt, seats,
                    status, zones)

SONVELA_JSON_DEFINE(GameMyTable, created_at, created_by, end_reason, ended_at, game_key, min_renderer_version,
                    name, pace, public_id, rules_version, seed_hash, started_at, status, text_policy, venue,
                    place)

SONVELA_JSON_DEFINE(GameMyTables, tables)

SONVELA_JSON_DEFINE(GameMyTablesResponse, data, success)

SONVELA_JSON_DEFINE(GameTables, tables)

SONVELA_JSON_DEFINE(GameTablesResponse, data, success)

SONVELA_JSON_DEFINE(GameTableSnapshot, at, channel, my_seat, recent, seq, table, view, viewer, layout, sounds)

SONVELA_JSON_DEFINE(GameSnapshotResponse, data, success)

SONVELA_JSON_DEFINE(GameUpdateReply, at, events, seq, view, viewer, replayed)

SONVELA_JSON_DEFINE(GameUpdateReplyResponse, data, success)

SONVELA_JSON_DEFINE(GameError, code, message, seq)

SONVELA_JSON_DEFINE(GameErrorResponse, error, success)

} // namespace sonvela::sdk::models
