#pragma once
// Game tables: lists, state and snapshot, updates, event lines, errors and the view. These are the
// strict typed copy; the games core reads the same payloads leniently into its own records.

#include "sdk/models/game_catalogue.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The limits of a game action (how many pieces, from which zone).
struct GameActionConstraints {
    std::optional<std::int64_t> max;
    std::optional<std::int64_t> min;
    std::string zone;

    bool operator==(const GameActionConstraints&) const = default;
};
void from_json(const nlohmann::json& j, GameActionConstraints& v);
void to_json(nlohmann::json& j, const GameActionConstraints& v);

/// Who created a table.
struct GameTableCreator {
    std::string id;
    std::string name;

    bool operator==(const GameTableCreator&) const = default;
};
void from_json(const nlohmann::json& j, GameTableCreator& v);
void to_json(nlohmann::json& j, const GameTableCreator& v);

/// Where a table lives.
struct GameTableVenue {
    std::string type;
    std::optional<std::string> hangout_id;
    std::optional<std::int64_t> conversation_id;

    bool operator==(const GameTableVenue&) const = default;
};
void from_json(const nlohmann::json& j, GameTableVenue& v);
void to_json(nlohmann::json& j, const GameTableVenue& v);

/// One table as the server summarises it.
struct GameTableSummary {
    std::string created_at;
    GameTableCreator created_by;
    std::optional<std::string> end_reason;
    std::optional<std::string> ended_at;
    std::string game_key;
    std::int64_t min_renderer_version = 0;
    std::string name;
    std::string pace;
    std::string public_id;
    std::int64_t rules_version = 0;
    std::string seed_hash;
    std::optional<std::string> started_at;
    std::string status;
    std::string text_policy;
    GameTableVenue venue;

    bool operator==(const GameTableSummary&) const = default;
};
void from_json(const nlohmann::json& j, GameTableSummary& v);
void to_json(nlohmann::json& j, const GameTableSummary& v);

/// The viewer's own seat number.
struct GameMySeat {
    std::int64_t seat = 0;

    bool operator==(const GameMySeat&) const = default;
};
void from_json(const nlohmann::json& j, GameMySeat& v);
void to_json(nlohmann::json& j, const GameMySeat& v);

/// One of a table's recent events.
struct GameRecentEvent {
    std::optional<std::string> cue;
    std::int64_t seq = 0;
    std::string text;
    std::optional<std::string> token;
    std::string type;

    bool operator==(const GameRecentEvent&) const = default;
};
void from_json(const nlohmann::json& j, GameRecentEvent& v);
void to_json(nlohmann::json& j, const GameRecentEvent& v);

/// Of a move's body, only its type.
struct GameMoveBody {
    std::string type;

    bool operator==(const GameMoveBody&) const = default;
};
void from_json(const nlohmann::json& j, GameMoveBody& v);
void to_json(nlohmann::json& j, const GameMoveBody& v);

/// One move a piece can make.
struct GameMove {
    GameMoveBody body;
    std::string label;

    bool operator==(const GameMove&) const = default;
};
void from_json(const nlohmann::json& j, GameMove& v);
void to_json(nlohmann::json& j, const GameMove& v);

/// Something the viewer can do now.
struct GameAction {
    std::optional<GameActionConstraints> constraints;
    std::optional<std::string> hint;
    std::string id;
    std::string kind;
    std::string label;
    std::optional<std::vector<GameMove>> moves;
    std::optional<std::map<std::string, nlohmann::json>> params;

    bool operator==(const GameAction&) const = default;
};
void from_json(const nlohmann::json& j, GameAction& v);
void to_json(nlohmann::json& j, const GameAction& v);

/// A running countdown of a table.
struct GameCountdown {
    std::vector<std::int64_t> announce_at_ms;
    std::string deadline_at;
    std::string label;
    std::int64_t remaining_ms = 0;

    bool operator==(const GameCountdown&) const = default;
};
void from_json(const nlohmann::json& j, GameCountdown& v);
void to_json(nlohmann::json& j, const GameCountdown& v);

/// The host's controls of a quiz table.
struct GameHost {
    std::int64_t answered = 0;
    bool can_next = false;
    bool can_reveal = false;
    std::int64_t total = 0;

    bool operator==(const GameHost&) const = default;
};
void from_json(const nlohmann::json& j, GameHost& v);
void to_json(nlohmann::json& j, const GameHost& v);

/// One labelled value of a view.
struct GameInfoItem {
    std::string id;
    std::string label;
    std::string value;

    bool operator==(const GameInfoItem&) const = default;
};
void from_json(const nlohmann::json& j, GameInfoItem& v);
void to_json(nlohmann::json& j, const GameInfoItem& v);

/// What the viewer is asked to do.
struct GamePrompt {
    std::optional<bool> focus;
    std::string key;
    std::string text;

    bool operator==(const GamePrompt&) const = default;
};
void from_json(const nlohmann::json& j, GamePrompt& v);
void to_json(nlohmann::json& j, const GamePrompt& v);

/// The member sitting in a seat.
struct GameSeatUser {
    std::string id;
    std::string name;

    bool operator==(const GameSeatUser&) const = default;
};
void from_json(const nlohmann::json& j, GameSeatUser& v);
void to_json(nlohmann::json& j, const GameSeatUser& v);

/// One seat at a table.
struct GameSeat {
    bool is_bot = false;
    bool is_turn = false;
    bool is_you = false;
    std::string label;
    std::string name;
    std::optional<double> score;
    std::int64_t seat = 0;
    std::string state;
    std::optional<GameSeatUser> user;

    bool operator==(const GameSeat&) const = default;
};
void from_json(const nlohmann::json& j, GameSeat& v);
void to_json(nlohmann::json& j, const GameSeat& v);

/// A position on a board.
struct GamePoint {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const GamePoint&) const = default;
};
void from_json(const nlohmann::json& j, GamePoint& v);
void to_json(nlohmann::json& j, const GamePoint& v);

/// One piece in a zone.
struct GamePiece {
    std::optional<GamePoint> at;
    std::optional<std::string> face;
    bool face_up = false;
    std::string id;
    std::string kind;
    std::string label;
    std::optional<std::vector<GameMove>> moves;
    std::optional<std::string> reveal;
    std::optional<std::vector<std::int64_t>> seats;
    std::optional<bool> selectable;
    std::optional<bool> selected;
    std::optional<std::string> to;
    std::optional<std::string> token;
    nlohmann::json value;

    bool operator==(const GamePiece&) const = default;
};
void from_json(const nlohmann::json& j, GamePiece& v);
void to_json(nlohmann::json& j, const GamePiece& v);

/// One zone of a table with its pieces.
struct GameZone {
    std::string id;
    std::string label;
    std::string layout;
    std::vector<GamePiece> pieces;

    bool operator==(const GameZone&) const = default;
};
void from_json(const nlohmann::json& j, GameZone& v);
void to_json(nlohmann::json& j, const GameZone& v);

/// The table as rendered for the viewer.
struct GameView {
    std::vector<GameAction> actions;
    std::optional<std::vector<GameAction>> aside;
    std::optional<std::string> attribution;
    std::optional<GameCountdown> countdown;
    std::optional<GameHost> host;
    std::vector<GameInfoItem> info;
    std::string phase;
    GamePrompt prompt;
    std::vector<GameSeat> seats;
    std::string status;
    std::vector<GameZone> zones;
    std::string game_key;
    std::int64_t rules_version = 0;
    std::optional<std::string> seed;
    std::string seed_hash;
    std::int64_t seq = 0;

    bool operator==(const GameView&) const = default;
};
void from_json(const nlohmann::json& j, GameView& v);
void to_json(nlohmann::json& j, const GameView& v);

/// Who is looking at a table.
struct GameViewer {
    std::string kind;
    std::optional<std::int64_t> seat;

    bool operator==(const GameViewer&) const = default;
};
void from_json(const nlohmann::json& j, GameViewer& v);
void to_json(nlohmann::json& j, const GameViewer& v);

/// The current state of a table for the viewer.
struct GameTableState {
    std::string at;
    std::optional<std::string> channel;
    std::optional<GameMySeat> my_seat;
    std::vector<GameRecentEvent> recent;
    std::int64_t seq = 0;
    GameTableSummary table;
    GameView view;
    GameViewer viewer;

    bool operator==(const GameTableState&) const = default;
};
void from_json(const nlohmann::json& j, GameTableState& v);
void to_json(nlohmann::json& j, const GameTableState& v);

/// One event line.
struct GameEvent {
    std::optional<std::string> cue;
    std::optional<std::string> text;
    std::optional<std::string> token;
    std::string type;

    bool operator==(const GameEvent&) const = default;
};
void from_json(const nlohmann::json& j, GameEvent& v);
void to_json(nlohmann::json& j, const GameEvent& v);

/// One step of a table.
struct GameUpdate {
    std::string at;
    std::vector<GameEvent> events;
    std::int64_t seq = 0;
    GameView view;
    GameViewer viewer;

    bool operator==(const GameUpdate&) const = default;
};
void from_json(const nlohmann::json& j, GameUpdate& v);
void to_json(nlohmann::json& j, const GameUpdate& v);

/// The rendered part of a view; `GameView` repeats its members.
struct GameViewBase {
    std::vector<GameAction> actions;
    std::optional<std::vector<GameAction>> aside;
    std::optional<std::string> attribution;
    std::optional<GameCountdown> countdown;
    std::optional<GameHost> host;
    std::vector<GameInfoItem> info;
    std::string phase;
    GamePrompt prompt;
    std::vector<GameSeat> seats;
    std::string status;
    std::vector<GameZone> zones;

    bool operator==(const GameViewBase&) const = default;
};
void from_json(const nlohmann::json& j, GameViewBase& v);
void to_json(nlohmann::json& j, const GameViewBase& v);

/// A table of the member's own list: the summary's members, then its place.
struct GameMyTable {
    std::string created_at;
    GameTableCreator created_by;
    std::optional<std::string> end_reason;
    std::optional<std::string> ended_at;
    std::string game_key;
    std::int64_t min_renderer_version = 0;
    std::string name;
    std::string pace;
    std::string public_id;
    std::int64_t rules_version = 0;
    std::string seed_hash;
    std::optional<std::string> started_at;
    std::string status;
    std::string text_policy;
    GameTableVenue venue;
    std::string place;

    bool operator==(const GameMyTable&) const = default;
};
void from_json(const nlohmann::json& j, GameMyTable& v);
void to_json(nlohmann::json& j, const GameMyTable& v);

/// The member's own tables.
struct GameMyTables {
    std::vector<GameMyTable> tables;

    bool operator==(const GameMyTables&) const = default;
};
void from_json(const nlohmann::json& j, GameMyTables& v);
void to_json(nlohmann::json& j, const GameMyTables& v);

/// The reply of GET /games/tables/mine.
struct GameMyTablesResponse {
    GameMyTables data;
    bool success = false;

    bool operator==(const GameMyTablesResponse&) const = default;
};
void from_json(const nlohmann::json& j, GameMyTablesResponse& v);
void to_json(nlohmann::json& j, const GameMyTablesResponse& v);

/// The tables of a venue.
struct GameTables {
    std::vector<GameTableSummary> tables;

    bool operator==(const GameTables&) const = default;
};
void from_json(const nlohmann::json& j, GameTables& v);
void to_json(nlohmann::json& j, const GameTables& v);

/// The reply of GET /games/tables for a venue.
struct GameTablesResponse {
    GameTables data;
    bool success = false;

    bool operator==(const GameTablesResponse&) const = default;
};
void from_json(const nlohmann::json& j, GameTablesResponse& v);
void to_json(nlohmann::json& j, const GameTablesResponse& v);

/// A table state followed by the table's layout and sound table.
struct GameTableSnapshot {
    std::string at;
    std::optional<std::string> channel;
    std::optional<GameMySeat> my_seat;
    std::vector<GameRecentEvent> recent;
    std::int64_t seq = 0;
    GameTableSummary table;
    GameView view;
    GameViewer viewer;
    GameTableLayout layout;
    GameSoundTable sounds;

    bool operator==(const GameTableSnapshot&) const = default;
};
void from_json(const nlohmann::json& j, GameTableSnapshot& v);
void to_json(nlohmann::json& j, const GameTableSnapshot& v);

/// The reply of GET /games/tables/{table_id}.
struct GameSnapshotResponse {
    GameTableSnapshot data;
    bool success = false;

    bool operator==(const GameSnapshotResponse&) const = default;
};
void from_json(const nlohmann::json& j, GameSnapshotResponse& v);
void to_json(nlohmann::json& j, const GameSnapshotResponse& v);

/// An update followed by whether it was replayed.
struct GameUpdateReply {
    std::string at;
    std::vector<GameEvent> events;
    std::int64_t seq = 0;
    GameView view;
    GameViewer viewer;
    bool replayed = false;

    bool operator==(const GameUpdateReply&) const = default;
};
void from_json(const nlohmann::json& j, GameUpdateReply& v);
void to_json(nlohmann::json& j, const GameUpdateReply& v);

/// The envelope of a `GameUpdateReply`.
struct GameUpdateReplyResponse {
    GameUpdateReply data;
    bool success = false;

    bool operator==(const GameUpdateReplyResponse&) const = default;
};
void from_json(const nlohmann::json& j, GameUpdateReplyResponse& v);
void to_json(nlohmann::json& j, const GameUpdateReplyResponse& v);

/// The error object of the game endpoints.
struct GameError {
    std::string code;
    std::string message;
    std::optional<std::int64_t> seq;

    bool operator==(const GameError&) const = default;
};
void from_json(const nlohmann::json& j, GameError& v);
void to_json(nlohmann::json& j, const GameError& v);

/// The error body of the game endpoints.
struct GameErrorResponse {
    GameError error;
    bool success = false;

    bool operator==(const GameErrorResponse&) const = default;
};
void from_json(const nlohmann::json& j, GameErrorResponse& v);
void to_json(nlohmann::json& j, const GameErrorResponse& v);

} // namespace sonvela::sdk::models
