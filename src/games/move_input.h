#pragma once
// Turns the actions of a view and the member's chosen pieces into what the table screen offers
// (bar buttons, the input mode of each zone, hints) and into the action bodies it sends.

#include "games/table_view.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sonvela::games {

/// Actions of one view, by reference: valid while that view is held unchanged.
using ActionList = std::vector<const Action*>;

/// How a piece of one zone is used when the member activates it.
struct ZoneInput {
    enum class Mode : std::int32_t { ChooseMove = 0, ChooseOption = 1, SelectPieces = 2 };
    Mode mode = Mode::SelectPieces;
    ActionList actions; ///< the actions that take pieces of the zone
};

/// The bar buttons: "button" and "select_pieces" actions other than "table.away", in view order.
ActionList barActions(const View& view);
/// The id begins "table.".
bool isTableAction(const Action& action);
/// "table.back", "table.here", "table.start" or "table.join".
bool isLeadTableAction(const Action& action);
/// Whether the bar button is drawn emphasised.
bool isPrimaryAction(const Action& action, const ActionList& bar);
/// Some action of the view is a game move.
bool offersMove(const View& view);
/// Some seat is both the member's and the one whose turn it is.
bool isMyTurn(const View& view);
/// The zones that take input, by zone id; the first action naming a zone decides its mode.
std::map<std::string, ZoneInput> pieceActions(const View& view);
/// "Choose 2 first. 1 chosen." for a choice that the action does not accept.
std::string choiceHint(const Action& action, std::uint64_t count);
/// The list with the id removed (its first occurrence) or appended.
std::vector<std::string> toggleChosen(const std::vector<std::string>& chosen, const std::string& id);
/// The action's params with "type" set to its id.
nlohmann::json actionBody(const Action& action);
/// {"type": id, "option": the piece's value}.
nlohmann::json optionBody(const Action& action, const Piece& piece);
/// {"type": id, "pieces": the chosen ids in order}.
nlohmann::json piecesBody(const Action& action, const std::vector<std::string>& chosen);

} // namespace sonvela::games
