/*
 * Builds the options menu of a game table as a list of plain entries and picks the seats a member
 * may remove. The menu is worked out from the given state alone, appended in display order, with
 * its removal submenu filled from the seat filter. Nothing here runs a command: an entry carries
 * its command, and where needed a level or a seat, for the caller to act on.
 */
#include "ui/games/game_table_menus.h"

#include "ui/menus/menu_label.h"

#include <algorithm>
#include <cmath>

namespace sonvela::ui {
namespace {

using Entry = TableMenuEntry;

bool gone(const games::Seat& seat) {
    return seat.state == "left" || seat.state == "removed";
}

Entry item(std::string label, TableCommand command) {
    Entry entry;
    entry.label = std::move(label);
    entry.command = command;
    return entry;
}

Entry separator() {
    Entry entry;
    entry.kind = Entry::Kind::Separator;
    return entry;
}

bool mayModerate(const TableOptionsState& state) {
    // Without the empty check, an unknown creator would match a member whose id is empty too.
    if (!state.creatorId.empty() && state.creatorId == state.userId)
        return true;
    if (state.venueType == "conversation")
        return true;
    return state.hostMayModerate;
}

} // namespace

std::vector<games::Seat> removableSeats(const games::View& view, const std::string& creatorId) {
    std::vector<games::Seat> seats;
    for (const auto& seat : view.seats) {
        if (seat.isYou || gone(seat))
            continue;
        // A seat without a user id can't be the creator's, so it goes on to the bot check.
        if (seat.userId && *seat.userId == creatorId)
            continue;
        // Bots can be removed only while the table is in the lobby.
        if (seat.isBot && view.status != "lobby")
            continue;
        seats.push_back(seat);
    }
    return seats;
}

std::vector<TableMenuEntry> tableOptionsMenu(const TableOptionsState& state) {
    // Static, so the reference below stays valid; a null view then reads as one with no seats or
    // actions.
    static const games::View kNoView;
    const games::View& view = state.view ? *state.view : kNoView;
    std::vector<Entry> menu;
    if (!state.gameKey.empty())
        menu.push_back(item("&How to play", TableCommand::HowToPlay));

    Entry sounds = item("Game &sounds", TableCommand::ToggleSounds);
    sounds.kind = Entry::Kind::Check;
    sounds.checked = state.soundsOn;
    menu.push_back(std::move(sounds));

    Entry volume = item("Sound &volume", TableCommand::None);
    volume.kind = Entry::Kind::Submenu;
    // Rounded to the nearest percent: 0.75 gives 75 and marks that level, while 0.3 gives 30 and
    // marks none.
    const int current = static_cast<int>(std::floor(state.volume * 100.0 + 0.5));
    for (int level : {25, 50, 75, 100}) {
        Entry choice = item(std::to_string(level) + "%" + (level == current ? ", current" : ""),
                            TableCommand::SetVolume);
        choice.level = level;
        volume.children.push_back(std::move(choice));
    }
    menu.push_back(std::move(volume));

    const bool seated = std::any_of(view.seats.begin(), view.seats.end(),
                                    [](const games::Seat& seat) { return seat.isYou && !gone(seat); });
    const bool away = std::any_of(view.actions.begin(), view.actions.end(),
                                  [](const games::Action& action) { return action.id == "table.away"; });
    if (away || seated) {
        // Once the table is over a seated member gets no leave entry, so a separator could stand
        // with nothing below it.
        if (!state.over)
            menu.push_back(separator());
        if (away)
            menu.push_back(item("Step &away", TableCommand::StepAway));
        if (seated && !state.over) {
            if (view.status == "lobby")
                menu.push_back(item("&Leave your seat", TableCommand::LeaveSeat));
            else
                menu.push_back(item("&Leave game\u2026", TableCommand::LeaveGame));
        }
    }

    const bool venue = state.venueType == "hangout" || state.venueType == "conversation";
    // Either source reporting the end is enough, as the view and the table's status are read
    // separately.
    const bool running =
        view.status != "finished" && state.tableStatus != "finished" && state.tableStatus != "cancelled";
    if (venue && running && mayModerate(state)) {
        menu.push_back(separator());
        const auto seats = removableSeats(view, state.creatorId);
        if (!seats.empty()) {
            Entry remove = item("&Remove a player", TableCommand::None);
            remove.kind = Entry::Kind::Submenu;
            for (const auto& seat : seats) {
                // A single ampersand would mark a shortcut key, so "A&B" goes in as "A&&B".
                Entry entry = item(ampersandsDoubled(seat.name), TableCommand::RemoveSeat);
                entry.seat = seat;
                remove.children.push_back(std::move(entry));
            }
            menu.push_back(std::move(remove));
        }
        menu.push_back(item("&End table\u2026", TableCommand::EndTable));
    }
    return menu;
}

} // namespace sonvela::ui
