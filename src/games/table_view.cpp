/*
 * Turns the server's JSON into a View tree that owns its data. readView walks the top level and
 * hands seats, zones, actions and the countdown to their own readers; readZone goes on to
 * readPiece, which shares readMoves with readAction. The readers keep no state, and list elements
 * that fit stay in the server's order.
 */
#include "games/table_view.h"

#include "games/json_access.h"

#include <algorithm>

namespace sonvela::games {

namespace {

using json = nlohmann::json;

/// The member when it is an object, else null.
Seat readSeat(const json& value) {
    Seat seat;
    // A seat sent without a number reads as 0, the same as a real seat 0.
    seat.seat = intAt(value, "seat", 0);
    seat.name = stringAt(value, "name");
    seat.isTurn = boolAt(value, "is_turn", false);
    seat.isYou = boolAt(value, "is_you", false);
    seat.isBot = boolAt(value, "is_bot", false);
    seat.state = stringAt(value, "state");
    seat.label = stringAt(value, "label");
    if (const json* user = objectAt(value, "user"))
        seat.userId = stringAt(*user, "id");
    return seat;
}

Zone readZone(const json& value) {
    Zone zone;
    zone.id = stringAt(value, "id");
    zone.label = stringAt(value, "label");
    zone.layout = stringAt(value, "layout");
    // Skipped elements leave no hole: an object, a 5 and an object give two pieces, so an index
    // here may differ from the server's.
    for (const auto& piece : arrayAt(value, "pieces"))
        if (piece.is_object())
            zone.pieces.push_back(readPiece(piece));
    return zone;
}

Countdown readCountdown(const json& value) {
    Countdown countdown;
    countdown.deadlineAt = stringAt(value, "deadline_at");
    countdown.remainingMs = int64At(value, "remaining_ms", 0);
    countdown.label = stringAt(value, "label");
    // Fractions are let through to the conversion as well, unlike in a piece's seats, where only
    // integers count. Order and duplicates stay as sent.
    for (const auto& at : arrayAt(value, "announce_at_ms"))
        if (at.is_number())
            countdown.announceAtMs.push_back(toInt64(at, 0));
    return countdown;
}

} // namespace

bool Piece::isChosen(const std::vector<std::string>& chosen) const {
    // The server's mark is enough by itself, so taking an id off the chosen list does not unchoose
    // a piece the server has selected.
    return selected || std::find(chosen.begin(), chosen.end(), id) != chosen.end();
}

bool Action::accepts(std::int32_t count) const {
    // Both ends count. The defaults of 1 and 1 accept exactly one piece, and a min above max
    // accepts no count.
    return constraints.min <= count && count <= constraints.max;
}

std::vector<Move> readMoves(const json& owner) {
    std::vector<Move> moves;
    for (const auto& element : arrayAt(owner, "moves")) {
        // The body is what gets sent, so a move without one is dropped, while one that lacks only
        // its label is kept.
        if (const json* body = objectAt(element, "body"))
            moves.push_back(Move{stringAt(element, "label"), *body});
    }
    return moves;
}

Piece readPiece(const json& value) {
    Piece piece;
    piece.id = stringAt(value, "id");
    piece.kind = stringAt(value, "kind");
    piece.label = stringAt(value, "label");
    // Kept as JSON so that 7 and "7" stay distinct; booleans, arrays and objects leave it null.
    if (const json* v = memberAt(value, "value"); v && (v->is_string() || v->is_number()))
        piece.value = *v;
    // The one flag that defaults to true: a piece counts as face up unless the server says
    // otherwise.
    piece.faceUp = boolAt(value, "face_up", true);
    piece.selectable = boolAt(value, "selectable", false);
    piece.selected = boolAt(value, "selected", false);
    piece.reveal = stringAt(value, "reveal");
    piece.moves = readMoves(value);
    piece.token = stringAt(value, "token");
    // An empty string still sets the face, which keeps it apart from a piece that has none.
    if (const json* face = memberAt(value, "face"); face && face->is_string())
        piece.face = face->get<std::string>();
    // 2 is kept; 2.5 and "2" are skipped.
    for (const auto& seat : arrayAt(value, "seats"))
        if (seat.is_number_integer())
            piece.seats.push_back(toInt32(seat, 0));
    // A missing coordinate becomes 0.0, so {"x": 3} gives (3, 0). Without the object the piece has
    // no position at all.
    if (const json* at = objectAt(value, "at"))
        piece.at = Point{doubleAt(*at, "x", 0.0), doubleAt(*at, "y", 0.0)};
    piece.to = stringAt(value, "to");
    return piece;
}

Action readAction(const json& value) {
    Action action;
    action.id = stringAt(value, "id");
    action.label = stringAt(value, "label");
    action.hint = stringAt(value, "hint");
    action.kind = stringAt(value, "kind");
    if (const json* constraints = objectAt(value, "constraints")) {
        action.constraints.zone = stringAt(*constraints, "zone");
        // Each bound falls back by itself: {"max": 3} accepts 1 to 3.
        action.constraints.min = intAt(*constraints, "min", 1);
        action.constraints.max = intAt(*constraints, "max", 1);
    }
    if (const json* params = objectAt(value, "params"))
        action.params = *params;
    action.moves = readMoves(value);
    return action;
}

View readView(const json& value) {
    View view;
    if (!value.is_object())
        return view;
    view.status = stringAt(value, "status");
    view.phase = stringAt(value, "phase");
    if (const json* prompt = objectAt(value, "prompt"))
        view.prompt =
            Prompt{stringAt(*prompt, "key"), stringAt(*prompt, "text"), boolAt(*prompt, "focus", false)};
    // The fields are filled by position and are all strings, so a changed order in InfoItem would
    // still build but mix them up.
    for (const auto& item : arrayAt(value, "info"))
        if (item.is_object())
            view.info.push_back(
                InfoItem{stringAt(item, "id"), stringAt(item, "label"), stringAt(item, "value")});
    for (const auto& seat : arrayAt(value, "seats"))
        if (seat.is_object())
            view.seats.push_back(readSeat(seat));
    for (const auto& zone : arrayAt(value, "zones"))
        if (zone.is_object())
            view.zones.push_back(readZone(zone));
    for (const auto& action : arrayAt(value, "actions"))
        if (action.is_object())
            view.actions.push_back(readAction(action));
    for (const auto& action : arrayAt(value, "aside"))
        if (action.is_object())
            view.aside.push_back(readAction(action));
    // Stays unset without an object, which tells "no clock" from a clock with 0 ms left.
    if (const json* countdown = objectAt(value, "countdown"))
        view.countdown = readCountdown(*countdown);
    view.attribution = stringAt(value, "attribution");
    view.gameKey = stringAt(value, "game_key");
    // The table session orders updates by the number beside the view, not by this one.
    view.seq = int64At(value, "seq", 0);
    return view;
}

} // namespace sonvela::games
