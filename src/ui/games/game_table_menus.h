#pragma once
// The table screen's menus as plain data, so which items a member is offered is decided (and
// tested) apart from the toolkit's pop-up menus. The view turns the entries into a wxMenu.

#include "games/table_view.h"

#include <optional>
#include <string>
#include <vector>

namespace sonvela::ui {

/// What one menu entry does when chosen.
enum class TableCommand {
    None,
    HowToPlay,
    ToggleSounds,
    SetVolume, ///< `level` in percent
    StepAway,
    LeaveSeat,  ///< at once, in the lobby
    LeaveGame,  ///< after a question
    RemoveSeat, ///< after a question, for `seat`
    EndTable,   ///< after a question
};

/// One entry: an item, a check item, a separator or a submenu with its children.
struct TableMenuEntry {
    enum class Kind { Item, Check, Separator, Submenu };
    Kind kind = Kind::Item;
    std::string label;
    bool checked = false;
    TableCommand command = TableCommand::None;
    int level = 0;
    std::optional<games::Seat> seat;
    std::vector<TableMenuEntry> children;
};

/// What the options menu depends on.
struct TableOptionsState {
    std::string gameKey; ///< the summary's, else the view's
    bool soundsOn = true;
    float volume = 1.0f;
    const games::View* view = nullptr;
    bool over = false;            ///< the session says the table is over
    std::string venueType;        ///< "hangout", "conversation" or "solo"
    std::string tableStatus;      ///< the table summary's status
    std::string creatorId;        ///< the table summary's creator
    std::string userId;           ///< the signed-in member
    bool hostMayModerate = false; ///< the host's hook, when set
};

/// The "Game options…" menu.
std::vector<TableMenuEntry> tableOptionsMenu(const TableOptionsState& state);

/// The seats the member may remove.
std::vector<games::Seat> removableSeats(const games::View& view, const std::string& creatorId);

} // namespace sonvela::ui
