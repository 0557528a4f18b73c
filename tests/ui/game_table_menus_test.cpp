// The table's options menu by venue, status, seat and creator, as plain entries.
#include "ui/games/game_table_menus.h"

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

// Checks the options menu as text. A case describes a table, optionsOf copies it into a
// TableOptionsState, and flatten turns the resulting entries into lines that are compared as a
// whole, so order, separators and check marks count too. kCommon holds the lines that the cases of
// the big test share, and with appends what a case adds. The seats in those cases are built here.
games::Seat seat(int number, std::string name, std::optional<std::string> user, bool you = false,
                 bool bot = false, std::string state = "playing") {
    games::Seat s;
    s.seat = number;
    s.name = std::move(name);
    s.userId = std::move(user);
    s.isYou = you;
    s.isBot = bot;
    s.state = std::move(state);
    return s;
}

/// The menu flattened into one line per entry: labels, "-" for separators, children indented.
std::vector<std::string> flatten(const std::vector<TableMenuEntry>& menu, const std::string& indent = "") {
    std::vector<std::string> lines;
    for (const auto& entry : menu) {
        if (entry.kind == TableMenuEntry::Kind::Separator) {
            lines.push_back(indent + "-");
            continue;
        }
        std::string line = indent + entry.label;
        if (entry.kind == TableMenuEntry::Kind::Check)
            line += entry.checked ? " [x]" : " [ ]";
        lines.push_back(line);
        // Children follow their parent, two spaces deeper per level. The returned vector lives for
        // the whole loop, so its strings can be moved out.
        for (auto& child : flatten(entry.children, indent + "  "))
            lines.push_back(std::move(child));
    }
    return lines;
}

// The defaults describe a running hangout table made by somebody else, and a case names just the
// fields that differ. Designated initializers must follow the order of declaration, so moving a
// field here can break the cases below.
struct Table {
    std::string status = "playing";
    std::string venue = "hangout";
    std::string creator = "u-host";
    std::string user = "u-me";
    bool hostHook = false;
    bool over = false;
    bool awayOffered = false;
    std::vector<games::Seat> seats;
};

std::vector<std::string> optionsOf(const Table& t, games::View& view) {
    view.status = t.status;
    view.seats = t.seats;
    view.actions.clear();
    if (t.awayOffered) {
        games::Action away;
        away.id = "table.away";
        view.actions.push_back(away);
    }
    TableOptionsState state;
    state.gameKey = "hearts";
    state.soundsOn = true;
    state.volume = 0.5f;
    // The state borrows the view by pointer, which is why the caller owns it and keeps it alive
    // during the call.
    state.view = &view;
    state.over = t.over;
    state.venueType = t.venue;
    state.tableStatus = t.status;
    state.creatorId = t.creator;
    state.userId = t.user;
    state.hostMayModerate = t.hostHook;
    return flatten(tableOptionsMenu(state));
}

// These lines follow from the fixed values in optionsOf: the game key brings "How to play",
// soundsOn the [x], and a volume of 0.5 the "current" mark at 50%.
const std::vector<std::string> kCommon = {
    "&How to play", "Game &sounds [x]", "Sound &volume", "  25%", "  50%, current", "  75%", "  100%"};

std::vector<std::string> with(std::vector<std::string> tail) {
    auto lines = kCommon;
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

TEST(TableOptionsMenu, ByVenueStatusSeatAndCreator) {
    const auto me = seat(1, "Me", "u-me", true);
    const auto host = seat(2, "Host", "u-host");
    // A single & in a menu label marks the access key, so this name must come out as "R&&B fan".
    const auto guest = seat(3, "R&B fan", "u-guest");
    const auto bot = seat(4, "Bot", std::nullopt, false, true);
    const auto left = seat(5, "Gone", "u-gone", false, false, "left");
    struct Case {
        const char* name;
        Table table;
        std::vector<std::string> lines;
    };
    // In the creator's case four seats shrink to one name: Me is the member, the bot can be
    // removed just in the lobby, and Gone has left, so the guest remains. In the conversation the
    // other seat is the creator's, so the remove submenu is missing altogether while "End table"
    // stays.
    const std::vector<Case> cases = {
        {"a solo table never moderates",
         {.venue = "solo", .creator = "u-me", .seats = {me, bot}},
         with({"-", "&Leave game\u2026"})},
        {"in the lobby the seat is left at once",
         {.status = "lobby", .venue = "solo", .seats = {me}},
         with({"-", "&Leave your seat"})},
        {"a watcher of a hangout table sees no seat items", {.seats = {host, guest}}, kCommon},
        {"the creator removes others but never themselves, bots only in the lobby",
         {.creator = "u-me", .seats = {me, guest, bot, left}},
         with({"-", "&Leave game\u2026", "-", "&Remove a player", "  R&&B fan", "&End table\u2026"})},
        {"a bot can be removed in the lobby",
         {.status = "lobby", .creator = "u-me", .seats = {me, bot}},
         with({"-", "&Leave your seat", "-", "&Remove a player", "  Bot", "&End table\u2026"})},
        {"in a conversation every member may end, the creator is never removable",
         {.venue = "conversation", .seats = {me, host}},
         with({"-", "&Leave game\u2026", "-", "&End table\u2026"})},
        {"the host's hook lets a hangout moderator in",
         {.hostHook = true, .seats = {host, guest}},
         with({"-", "&Remove a player", "  R&&B fan", "&End table\u2026"})},
        {"a finished table has nothing to moderate",
         {.status = "finished", .venue = "conversation", .over = true, .seats = {me, guest}},
         kCommon},
        {"stepping away when offered",
         {.venue = "solo", .awayOffered = true, .seats = {me}},
         with({"-", "Step &away", "&Leave game\u2026"})},
        {"a member who left is no longer seated",
         {.venue = "solo", .seats = {seat(1, "Me", "u-me", true, false, "left")}},
         kCommon},
    };
    for (const auto& c : cases) {
        games::View view;
        EXPECT_EQ(optionsOf(c.table, view), c.lines) << c.name;
    }
}

TEST(TableOptionsMenu, HowToPlayNeedsAGameAndVolumeMarksTheStoredLevel) {
    TableOptionsState state;
    state.volume = 0.745f; // rounds half up to 75
    state.soundsOn = false;
    const auto menu = tableOptionsMenu(state);
    EXPECT_EQ(flatten(menu), (std::vector<std::string>{"Game &sounds [ ]", "Sound &volume", "  25%", "  50%",
                                                       "  75%, current", "  100%"}));
    // No game key means no "How to play", so the volume submenu moves up to index 1. Its entries
    // carry a level in percent, unlike state.volume, which runs from 0 to 1.
    EXPECT_EQ(menu.at(1).children.at(3).level, 100);
    EXPECT_EQ(menu.at(1).children.at(3).command, TableCommand::SetVolume);
}

} // namespace
} // namespace sonvela::ui
