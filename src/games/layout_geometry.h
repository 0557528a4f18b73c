#pragma once
// The arithmetic by which the game screens place a table, in grid units: the zone plan, the board
// grid of a zone arranged as a board, the slots of pieces kept off a board, and seat colours and
// initials. Grids are bounded whatever coordinates the server sends.

#include "games/table_layout.h"
#include "games/table_view.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::games {

/// The most columns and rows a board grid has; server coordinates beyond it never size a grid.
inline constexpr std::int32_t kMaxBoardSide = 100;
/// Coordinates farther from 0 than this are refused: the piece stays off the board.
inline constexpr double kMaxBoardCoordinate = 1e6;

/// Where every zone of a view goes.
struct ZonePlan {
    std::map<std::string, ZoneLayout> layouts;
    std::vector<std::string> main; ///< area table, then area mine, each in view order
    std::vector<std::string> side;
    std::string firstMine; ///< the first mine zone when there are table and mine zones
};

/// A board cell, 1-based, rows from the top.
struct BoardCell {
    std::int32_t row = 1;
    std::int32_t column = 1;
    bool operator==(const BoardCell&) const = default;
};

/// A link drawn between two board cells.
struct BoardLink {
    std::string from;
    std::string to;
    LinkKind kind = LinkKind::plain;
    bool operator==(const BoardLink&) const = default;
};

/// A zone laid out as a board.
struct BoardGrid {
    std::int32_t columns = 1;
    std::int32_t rows = 1;
    std::map<std::string, BoardCell> cells;
    std::vector<std::string> outside; ///< pieces off the board, in view order
    std::vector<BoardLink> links;
};

/// A place under a board for an off-board piece.
struct GridSlot {
    std::int32_t row = 0;    ///< 0-based, from the first row under the board
    std::int32_t column = 1; ///< 1-based board column where the slot starts
    std::int32_t span = 1;
    bool operator==(const GridSlot&) const = default;
};

/// An arrow key on a grid of cells.
enum class GridStep : std::int32_t { left = 0, right = 1, up = 2, down = 3 };

/// The cell an arrow reaches from `from` on `count` cells filled row by row, `columns` to a row:
/// Left and Right along the row, Up and Down along the column, and `from` itself at an edge.
std::size_t stepOnGrid(std::size_t count, std::size_t columns, std::size_t from, GridStep step);

/// The layout of every zone and their order; zones named true in `chooseZones` default to mine.
ZonePlan planZones(const View& view, const TableLayout& layout,
                   const std::map<std::string, bool>& chooseZones);
/// The board grid of the zone's pieces under its board settings (none: no settings).
BoardGrid layoutBoard(const Zone& zone, const std::optional<BoardLayout>& board);
/// One slot per off-board piece under a board of `columns` columns.
std::vector<GridSlot> outsideSlots(std::uint64_t count, std::int32_t columns);
/// One of eight seat colours, 0 to 7.
std::int32_t seatColour(std::int32_t seat);
/// The first character of the name, ASCII upper-cased, or "?" for a blank name.
std::string initialOf(const std::string& name);

} // namespace sonvela::games
