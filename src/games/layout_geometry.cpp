/*
 * Turns a game view into grid positions. planZones settles each zone's layout and the order of the
 * zones; layoutBoard gives a zone's pieces cells, either from their own coordinates or, when those
 * span a single row, along a folded track, and lists the rest as outside. outsideSlots spreads a
 * number of items over rows of equal slots, and stepOnGrid moves through cells numbered row by
 * row. No state is kept here between calls.
 */
#include "games/layout_geometry.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace sonvela::games {

namespace {

bool acceptedPosition(const Piece& piece) {
    if (!piece.at)
        return true;
    const auto ok = [](double v) { return std::isfinite(v) && std::fabs(v) <= kMaxBoardCoordinate; };
    return ok(piece.at->x) && ok(piece.at->y);
}

Point positionOf(const Piece& piece) {
    return piece.at ? *piece.at : Point{};
}

/// trunc(span) + 1 within [1, kMaxBoardSide]; spans are bounded by the refused coordinates.
std::int32_t sideFor(double span) {
    const double side = std::trunc(span) + 1;
    return static_cast<std::int32_t>(std::clamp(side, 1.0, static_cast<double>(kMaxBoardSide)));
}

} // namespace

ZonePlan planZones(const View& view, const TableLayout& layout,
                   const std::map<std::string, bool>& chooseZones) {
    ZonePlan plan;
    for (const auto& zone : view.zones) {
        const auto chosen = chooseZones.find(zone.id);
        const bool mine = chosen != chooseZones.end() && chosen->second;
        plan.layouts[zone.id] = readZoneLayout(layout, zone, mine ? ZoneArea::mine : ZoneArea::table);
    }
    std::vector<std::string> table;
    std::vector<std::string> mine;
    for (const auto& zone : view.zones) {
        switch (plan.layouts[zone.id].area) {
        case ZoneArea::table:
            table.push_back(zone.id);
            break;
        case ZoneArea::mine:
            mine.push_back(zone.id);
            break;
        case ZoneArea::side:
            plan.side.push_back(zone.id);
            break;
        }
    }
    // Set only when both groups exist, to mark where the second begins in main: table A, B and
    // mine C give main A, B, C and firstMine C.
    if (!table.empty() && !mine.empty())
        plan.firstMine = mine.front();
    plan.main = std::move(table);
    plan.main.insert(plan.main.end(), mine.begin(), mine.end());
    return plan;
}

BoardGrid layoutBoard(const Zone& zone, const std::optional<BoardLayout>& board) {
    BoardGrid grid;
    std::set<std::string> outsideIds;
    if (board)
        outsideIds.insert(board->outside.begin(), board->outside.end());

    // A piece with a refused position stays off the board like a listed one.
    std::vector<const Piece*> onBoard;
    std::set<const Piece*> offBoard;
    for (const auto& piece : zone.pieces) {
        if (outsideIds.count(piece.id) || !acceptedPosition(piece))
            offBoard.insert(&piece);
        else
            onBoard.push_back(&piece);
    }

    std::set<double> ys;
    for (const Piece* piece : onBoard)
        ys.insert(positionOf(*piece).y);

    // Two distinct y values make the coordinates a grid; with fewer, the pieces form a track to
    // fold.
    if (ys.size() > 1) {
        double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
        for (const Piece* piece : onBoard) {
            const Point p = positionOf(*piece);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        grid.columns = sideFor(maxX - minX);
        grid.rows = sideFor(maxY - minY);
        std::vector<const Piece*> placed;
        for (const Piece* piece : onBoard) {
            const Point p = positionOf(*piece);
            // Counted from the smallest coordinate: with y from -2 to 1.5, -2 lands in row 1 and
            // 1.5 in row 4, as trunc(3.5) + 1.
            const double row = std::trunc(p.y - minY) + 1;
            const double column = std::trunc(p.x - minX) + 1;
            // Beyond the bounded grid: listed under the board instead.
            if (row > grid.rows || column > grid.columns) {
                offBoard.insert(piece);
                continue;
            }
            grid.cells[piece->id] =
                BoardCell{static_cast<std::int32_t>(row), static_cast<std::int32_t>(column)};
            placed.push_back(piece);
        }
        // Narrowed to the pieces that got a cell, so the link pass below starts no link from one
        // left out.
        onBoard = std::move(placed);
    } else {
        std::vector<const Piece*> order = onBoard;
        const bool allPlaced =
            std::all_of(order.begin(), order.end(), [](const Piece* piece) { return piece->at.has_value(); });
        // Sorting needs an x on every piece; if one lacks it, the zone's own order stands. Pieces
        // with equal x keep their order.
        if (allPlaced)
            std::stable_sort(order.begin(), order.end(),
                             [](const Piece* a, const Piece* b) { return a->at->x < b->at->x; });
        const auto n = static_cast<std::int64_t>(order.size());
        std::int64_t fold = 0;
        if (board && board->fold >= 1)
            fold = board->fold;
        else if (n > 0)
            fold = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
        // At least 1, so the divisions hold even for an empty board, which comes out as 1 by 1
        // without cells.
        const std::int64_t w = std::max<std::int64_t>(fold, 1);
        grid.columns = static_cast<std::int32_t>(std::max<std::int64_t>(std::min(n, w), 1));
        grid.rows = static_cast<std::int32_t>(std::max<std::int64_t>((n + w - 1) / w, 1));
        for (std::int64_t i = 0; i < n; ++i) {
            // The track starts bottom left and turns at each fold. Seven pieces with w 3 fill
            // three rows: 0 to 2 run rightwards in row 3, 3 to 5 leftwards from column 3 in row 2,
            // and 6 sits in row 1, column 1.
            const std::int64_t band = i / w;
            const std::int64_t position = i % w;
            const std::int64_t column = band % 2 == 0 ? position + 1 : w - position;
            grid.cells[order[i]->id] =
                BoardCell{static_cast<std::int32_t>(grid.rows - band), static_cast<std::int32_t>(column)};
        }
    }

    // Walks the zone again because the set is ordered by address, not by the order of the pieces.
    for (const auto& piece : zone.pieces)
        if (offBoard.count(&piece))
            grid.outside.push_back(piece.id);

    // Runs after all cells are set, so a target may come later in the zone than its source; a
    // target without a cell gives no link.
    for (const Piece* piece : onBoard) {
        if (piece->to.empty() || !grid.cells.count(piece->to))
            continue;
        LinkKind kind = LinkKind::plain;
        if (board && !piece->token.empty()) {
            const auto it = board->links.find(piece->token);
            if (it != board->links.end())
                kind = it->second;
        }
        grid.links.push_back(BoardLink{piece->id, piece->to, kind});
    }
    return grid;
}

std::vector<GridSlot> outsideSlots(std::uint64_t count, std::int32_t columns) {
    // Eight columns give slots 3 wide, 2 to a row, so the fourth (i = 3) gets row 1, column 4:
    // rows count from 0, columns from 1.
    const std::int32_t span = std::min(columns, 3);
    const std::int32_t perRow = std::max(columns / std::max(span, 1), 1);
    std::vector<GridSlot> slots;
    slots.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i)
        slots.push_back(GridSlot{static_cast<std::int32_t>(i / static_cast<std::uint64_t>(perRow)),
                                 static_cast<std::int32_t>(span * static_cast<std::int32_t>(i % perRow) + 1),
                                 span});
    return slots;
}

std::size_t stepOnGrid(std::size_t count, std::size_t columns, std::size_t from, GridStep step) {
    if (columns == 0 || from >= count)
        return from;
    const std::size_t column = from % columns;
    switch (step) {
    case GridStep::left:
        return column == 0 ? from : from - 1;
    case GridStep::right:
        return column + 1 == columns || from + 1 >= count ? from : from + 1;
    case GridStep::up:
        return from < columns ? from : from - columns;
    // With 7 cells in 3 columns, 3 moves down to 6, while 4 stays because cell 7 does not exist.
    case GridStep::down:
        // A short last row has no cell under the ones beyond its end.
        return count - from <= columns ? from : from + columns;
    }
    return from;
}

std::int32_t seatColour(std::int32_t seat) {
    // The remainder of a negative seat is zero or negative in C++, so 8 is added: -1 gives 7, and
    // 8 gives 0.
    return ((seat % 8) + 8) % 8;
}

std::string initialOf(const std::string& name) {
    const auto start = name.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "?";
    const auto lead = static_cast<unsigned char>(name[start]);
    if (lead < 0x80) {
        const char c = static_cast<char>(lead);
        return std::string(1, c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    // The first UTF-8 byte tells the character's length, so a multi-byte character is not split:
    // 0xC3 takes 2 bytes, 0xE2 takes 3.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return name.substr(start, length);
}

} // namespace sonvela::games
