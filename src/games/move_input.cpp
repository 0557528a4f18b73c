/*
 * Sorts a view's actions by how the member can use them and builds the JSON bodies sent for them.
 * barActions gives the buttons and pieceActions the zones that take input, so a select_pieces
 * action that names a zone can appear in both. isPrimaryAction needs the whole bar, because
 * emphasis depends on the other buttons. Both lists hold pointers into the view's actions and copy
 * none of them.
 */
#include "games/move_input.h"

#include <algorithm>

namespace sonvela::games {

namespace {

using json = nlohmann::json;

ZoneInput::Mode modeOf(const std::string& kind) {
    if (kind == "choose_move")
        return ZoneInput::Mode::ChooseMove;
    if (kind == "choose_option")
        return ZoneInput::Mode::ChooseOption;
    return ZoneInput::Mode::SelectPieces;
}

} // namespace

ActionList barActions(const View& view) {
    ActionList bar;
    // Bound by reference because its address goes into the bar; the address of a loop copy would
    // dangle.
    for (const auto& action : view.actions)
        if ((action.kind == "button" || action.kind == "select_pieces") && action.id != "table.away")
            bar.push_back(&action);
    return bar;
}

bool isTableAction(const Action& action) {
    return action.id.starts_with("table.");
}

bool isLeadTableAction(const Action& action) {
    return action.id == "table.back" || action.id == "table.here" || action.id == "table.start" ||
           action.id == "table.join";
}

// A lead table action on the bar takes the emphasis from game moves: with table.start and one
// move, only table.start is emphasised. Without a lead action, a move is emphasised only when it
// is the single move, so two moves both stay plain.
bool isPrimaryAction(const Action& action, const ActionList& bar) {
    if (bar.empty())
        return false;
    if (std::any_of(bar.begin(), bar.end(), [](const Action* a) { return isLeadTableAction(*a); }))
        return isLeadTableAction(action);
    const Action* onlyMove = nullptr;
    int moves = 0;
    for (const Action* a : bar) {
        if (!isTableAction(*a)) {
            ++moves;
            onlyMove = a;
        }
    }
    // The count is tested first, so onlyMove is not read while it is still null.
    return moves == 1 && onlyMove->id == action.id;
}

bool offersMove(const View& view) {
    return std::any_of(view.actions.begin(), view.actions.end(),
                       [](const Action& action) { return !isTableAction(action); });
}

bool isMyTurn(const View& view) {
    return std::any_of(view.seats.begin(), view.seats.end(),
                       [](const Seat& seat) { return seat.isYou && seat.isTurn; });
}

std::map<std::string, ZoneInput> pieceActions(const View& view) {
    std::map<std::string, ZoneInput> zones;
    for (const auto& action : view.actions) {
        if (action.constraints.zone.empty() || action.kind == "button")
            continue;
        const auto mode = modeOf(action.kind);
        // The first action's entry stays as made. A later action joins it only when both select
        // pieces; after a choose_move on a zone, a select_pieces on the same zone is left out.
        auto [entry, added] = zones.try_emplace(action.constraints.zone, ZoneInput{mode, {&action}});
        if (!added && entry->second.mode == ZoneInput::Mode::SelectPieces &&
            mode == ZoneInput::Mode::SelectPieces)
            entry->second.actions.push_back(&action);
    }
    return zones;
}

std::string choiceHint(const Action& action, std::uint64_t count) {
    const auto& c = action.constraints;
    const std::string range =
        c.min == c.max ? std::to_string(c.min) : std::to_string(c.min) + " to " + std::to_string(c.max);
    return "Choose " + range + " first. " + std::to_string(count) + " chosen.";
}

std::vector<std::string> toggleChosen(const std::vector<std::string>& chosen, const std::string& id) {
    std::vector<std::string> copy = chosen;
    if (const auto it = std::find(copy.begin(), copy.end(), id); it != copy.end())
        copy.erase(it);
    else
        copy.push_back(id);
    return copy;
}

json actionBody(const Action& action) {
    json body = action.params.is_object() ? action.params : json::object();
    // Set after the params are copied, so a "type" among them gives way to the action id.
    body["type"] = action.id;
    return body;
}

json optionBody(const Action& action, const Piece& piece) {
    return json{{"option", piece.value}, {"type", action.id}};
}

json piecesBody(const Action& action, const std::vector<std::string>& chosen) {
    return json{{"pieces", chosen}, {"type", action.id}};
}

} // namespace sonvela::games
