#pragma once
// The game table as the server renders it for this member, and its lenient readers: a missing or
// wrongly typed value gives the member's default, a list element of the wrong type is skipped.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::games {

/// What the member is asked to do.
struct Prompt {
    std::string key;
    std::string text;
    bool focus = false;
};

/// One labelled fact about the table.
struct InfoItem {
    std::string id;
    std::string label;
    std::string value;
};

/// One seat at the table.
struct Seat {
    std::int32_t seat = 0;
    std::string name;
    std::optional<std::string> userId; ///< present exactly when "user" is an object
    bool isTurn = false;
    bool isYou = false;
    bool isBot = false;
    std::string state;
    std::string label;
};

/// A choice the member can make; its body is the action sent when it is chosen.
struct Move {
    std::string label;
    nlohmann::json body; ///< an object
};

/// A position on a board.
struct Point {
    double x = 0.0;
    double y = 0.0;
};

/// One piece in a zone.
struct Piece {
    std::string id;
    std::string kind;
    std::string label;
    std::optional<std::string> face;
    nlohmann::json value; ///< a string or a number as sent, else null
    bool faceUp = true;
    bool selectable = false;
    bool selected = false;
    std::string reveal;
    std::vector<Move> moves;
    std::string token;
    std::vector<std::int32_t> seats;
    std::optional<Point> at;
    std::string to;

    /// True when the server marks the piece selected or the zone's chosen list holds its id.
    bool isChosen(const std::vector<std::string>& chosen) const;
};

/// A zone of pieces.
struct Zone {
    std::string id;
    std::string label;
    std::string layout; ///< the server's layout hint
    std::vector<Piece> pieces;
};

/// Which pieces an action takes and how many.
struct Constraints {
    std::string zone;
    std::int32_t min = 1;
    std::int32_t max = 1;
};

/// One action open to the member.
struct Action {
    std::string id;
    std::string label;
    std::string hint;
    std::string kind;
    Constraints constraints;
    nlohmann::json params; ///< an object, or null
    std::vector<Move> moves;

    /// True when min <= count <= max.
    bool accepts(std::int32_t count) const;
};

/// A running clock shown at the table.
struct Countdown {
    std::string deadlineAt;
    std::int64_t remainingMs = 0;
    std::string label;
    std::vector<std::int64_t> announceAtMs;
};

/// The whole view of a table for this member.
struct View {
    std::string status;
    std::string phase;
    Prompt prompt;
    std::vector<InfoItem> info;
    std::vector<Seat> seats;
    std::vector<Zone> zones;
    std::vector<Action> actions;
    std::vector<Action> aside;
    std::optional<Countdown> countdown;
    std::string attribution;
    std::string gameKey;
    std::int64_t seq = 0;
};

/// The view of any JSON value; a non-object gives the empty view.
View readView(const nlohmann::json& value);
/// One piece object.
Piece readPiece(const nlohmann::json& value);
/// One action object.
Action readAction(const nlohmann::json& value);
/// The moves of a piece or an action: elements whose "body" is an object.
std::vector<Move> readMoves(const nlohmann::json& owner);

} // namespace sonvela::games
