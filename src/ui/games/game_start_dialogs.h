#pragma once
// Starting a game and reading its rules: the catalogue asked for, a game and a pace chosen, the
// table created; the rules shown in a dialog. Choices go through a replaceable question so tests
// answer them without a modal loop.

#include "core/cancel_token.h"
#include "games/venue_table.h"

#include <nlohmann/json_fwd.hpp>

#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxWindow;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// A single-choice question: caption, message, rows and the row chosen at first; the chosen row
/// on OK, nothing on any other answer.
using ChoiceQuestion = std::function<std::optional<std::size_t>(
    wxWindow* parent, const wxString& caption, const wxString& message, const std::vector<std::string>& rows,
    std::size_t selected)>;

/// The toolkit's modal single-choice dialog.
std::optional<std::size_t> askChoice(wxWindow* parent, const wxString& caption, const wxString& message,
                                     const std::vector<std::string>& rows, std::size_t selected);
/// The question the starters ask; tests replace it. Returns the previous one.
ChoiceQuestion setChoiceQuestion(ChoiceQuestion question);

/// Starts a game at a hangout's or a conversation's table; `started` gets the new table's id and
/// the game's name.
void startVenueGame(wxWindow* parent, app::AppContext& app, const games::VenueTable::Place& place,
                    bool askWhenToPlay, sonvela::CancelToken cancel,
                    std::function<void(const std::string& tableId, const std::string& gameName)> started);

/// Starts a solo table with bots for one catalogue entry; `open` shows the new table.
void playAgainstBots(wxWindow* parent, app::AppContext& app, const nlohmann::json& game,
                     sonvela::CancelToken cancel,
                     std::function<void(const std::string& tableId, const std::string& title)> open);

/// Reads a game's description and shows its rules.
void showGameRules(wxWindow* parent, app::AppContext& app, const std::string& gameKey,
                   sonvela::CancelToken cancel);

} // namespace sonvela::ui
