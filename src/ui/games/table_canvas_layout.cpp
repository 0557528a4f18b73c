/*
 * Pixel rectangles for one canvas are computed here from its content, its width and, for some
 * zones, the room it is given. layoutCanvas picks a pass by kind, and the zone pass picks another
 * by arrangement; each appends its targets in index order and returns the total height. The
 * queries at the end read the finished targets or repeat the conditions the passes use, so both
 * sides must change together. No state is kept between calls.
 */
#include "ui/games/table_canvas_layout.h"

#include "games/layout_geometry.h"

#include <algorithm>

namespace sonvela::ui {
namespace {

struct Margins {
    int side;
    int top;
    int bottom;
};

// Returns pixels. Being in a strip is tested before the side area, so a side zone in a strip gets
// strip margins. Inner edges of a strip take 12 DIP, while its first canvas has 20 above and its
// last 24 below.
Margins zoneMargins(const TableMeasure& m, const ZoneScene& zone) {
    if (zone.strip.inStrip)
        return {m.fromDip(20), m.fromDip(zone.strip.first ? 20 : 12), m.fromDip(zone.strip.last ? 24 : 12)};
    if (zone.layout.area == games::ZoneArea::side)
        return {m.fromDip(16), m.fromDip(12), m.fromDip(16)};
    return {m.fromDip(4), m.fromDip(8), m.fromDip(4)};
}

// The room one piece takes in a row, including its caption and seat lines; index points into the
// zone's pieces.
struct Slot {
    std::size_t index;
    int width;
    int height;
};

// Works in two passes: pieces are first divided into rows, then each row is centred, which needs
// its full width. Returns the canvas height with the bottom margin included.
int layoutSpread(const TableMeasure& m, const ZoneScene& zone, int scaleWidth, int left, int contentW,
                 int top, int bottom, std::vector<HitTarget>& targets) {
    const bool pile = zone.layout.arrange == games::Arrange::pile;
    const int gap = m.fromDip(12);
    const TableFontSpec textFont{12};
    const int lineH = m.textHeight(textFont);
    // In a pile, each card covers 62 percent of a card width. With a 60 pixel card the overlap is
    // 37, so the next one starts 23 pixels further right.
    const int overlap = m.fromDip(cardWidth(zone.layout.size, scaleWidth)) * 62 / 100;
    const auto& pieces = zone.zone.pieces;

    // Starting with one empty row keeps rows.back() valid for the first piece.
    std::vector<std::vector<Slot>> rows(1);
    int running = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        const wxSize size = measurePiece(m, piece, zone.layout, scaleWidth, contentW);
        const auto caption = pieceCaption(piece);
        int sw = size.x;
        if (caption || !piece.seats.empty())
            sw = std::max(sw, m.fromDip(60));
        int cb = 0;
        // Captions wrap at 120 DIP whatever the width of the slot, and their lines add to its
        // height.
        if (caption)
            cb = static_cast<int>(wrapText(m, *caption, textFont, m.fromDip(120)).size()) * lineH +
                 m.fromDip(5);
        const int sh = size.y + cb + (m.fromDip(18) + m.fromDip(5)) * static_cast<int>(piece.seats.size());
        auto& row = rows.back();
        if (row.empty()) {
            running = sw;
        } else if (pile) {
            // A pile is tested before the width check, so it stays in one row however long it
            // grows.
            running += sw - overlap;
        } else if (running + gap + sw > contentW) {
            // Example: with 300 pixels of content, a gap of 12 and pieces 100 wide, the running
            // width goes 100, 212, and the third would reach 324, so it opens a new row.
            rows.push_back({});
            running = sw;
        } else {
            running += gap + sw;
        }
        // The row is fetched again because push_back above may have moved the rows in memory,
        // leaving the reference named row dangling.
        rows.back().push_back({i, sw, sh});
    }

    int y = top + m.fromDip(10);
    for (const auto& row : rows) {
        int rowW = 0;
        int tallest = 0;
        for (std::size_t k = 0; k < row.size(); ++k) {
            rowW += row[k].width;
            if (k > 0)
                rowW += pile ? -overlap : gap;
            tallest = std::max(tallest, row[k].height);
        }
        // A row wider than the content starts at the left edge and runs out to the right instead
        // of getting a negative offset.
        int x = left + std::max(0, (contentW - rowW) / 2);
        for (const auto& slot : row) {
            targets.push_back({slot.index, wxRect(x, y, slot.width, slot.height)});
            x += slot.width + (pile ? -overlap : gap);
        }
        y += tallest + gap;
    }
    // The loop leaves a gap after the last row, which is taken off here.
    return y - gap + bottom;
}

// Fills cells row by row in piece order; a list is a grid of one column. The measured width of a
// piece is not used, since the column sets it.
int layoutGrid(const TableMeasure& m, const ZoneScene& zone, int scaleWidth, int left, int contentW, int top,
               int bottom, int room, std::vector<HitTarget>& targets) {
    const bool list = zone.layout.arrange == games::Arrange::list;
    const auto& pieces = zone.zone.pieces;
    const int cellGap = m.fromDip(list ? 6 : 8);
    const bool allShort = std::all_of(pieces.begin(), pieces.end(), hasShortFace);
    int cols = 1;
    if (!list) {
        const int minimum = m.fromDip(allShort ? 44 : zone.layout.size == games::ZoneSize::large ? 192 : 144);
        const int wanted = zone.layout.columns;
        const int wish = wanted >= 1 ? (contentW - cellGap * (wanted - 1)) / wanted : 0;
        const int cell = std::max(minimum, wish);
        // The wanted column count is a wish that gives way to the minimum cell. With 600 pixels, a
        // gap of 8 and a minimum of 144, two columns give cells of 296 and stay two, but five
        // would give 113, which is raised to 144 and leaves four columns.
        cols = std::max(1, (contentW + cellGap) / (cell + cellGap));
    }
    // Width left over after rounding the column count down is shared among the cells.
    int cellW = (contentW - cellGap * (cols - 1)) / cols;
    const bool square = !list && allShort;
    if (square && room > 0) {
        // Square cells as wide as the columns would push the rest of the table off the window.
        const int rows = static_cast<int>((pieces.size() + static_cast<std::size_t>(cols) - 1) /
                                          static_cast<std::size_t>(cols));
        // Example: a room of 400 with top 60, bottom 4 and four rows 8 apart leaves 312, so each
        // cell may be 78 high. The 44 DIP floor below wins over this, and the grid then exceeds
        // the room.
        const int fit = (room - top - bottom - cellGap * (rows - 1)) / std::max(rows, 1);
        const int side = std::max(m.fromDip(44), std::min(cellW, fit));
        // Shrunken cells no longer fill the width, so the block is centred again.
        left += (contentW - (side * cols + cellGap * (cols - 1))) / 2;
        cellW = side;
    }
    int y = top;
    int rowH = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const wxSize size = measurePiece(m, pieces[i], zone.layout, scaleWidth, contentW);
        // Cells that are not square keep their own height, and the tallest one decides where the
        // next row starts.
        const int cellH = square ? cellW : std::max(0, size.y);
        const int c = static_cast<int>(i % static_cast<std::size_t>(cols));
        if (c == 0 && i > 0) {
            y += rowH + cellGap;
            rowH = 0;
        }
        targets.push_back({i, wxRect(left + c * (cellW + cellGap), y, cellW, cellH)});
        rowH = std::max(rowH, cellH);
    }
    return y + rowH + bottom;
}

// Pieces found in the grid get a square cell, and those listed as outside get slots in rows below
// it. A piece in neither gets no target, so a target's position in the list may differ from its
// piece index.
int layoutBoardZone(const TableMeasure& m, const ZoneScene& zone, int left, int contentW, int top, int bottom,
                    int room, std::vector<HitTarget>& targets) {
    const games::BoardGrid geo = games::layoutBoard(zone.zone, zone.layout.board);
    const int columns = std::max(1, geo.columns);
    const auto slots = games::outsideSlots(geo.outside.size(), columns);
    // The row count is read from the last slot, so it relies on the slots coming in row order.
    const int outsideRows = slots.empty() ? 0 : slots.back().row + 1;
    const int outsideH = m.fromDip(52);
    const int outsideGap = m.fromDip(8);
    // Without a room limit the board is at most 640 DIP wide: 800 pixels of content and 8 columns
    // at scale 1 give cells of 80.
    int cell = std::max(m.fromDip(16), std::min(m.fromDip(640), contentW) / columns);
    if (room > 0) {
        // Given the window's room, the board fills it both ways, however large the window.
        const int fit = (room - top - bottom - outsideRows * (outsideH + outsideGap)) / std::max(1, geo.rows);
        // Here the 640 DIP cap is dropped and the tighter of width and height decides, though a
        // cell stays at least 16 DIP even if the board then overflows.
        cell = std::max(m.fromDip(16), std::min(contentW / columns, fit));
    }
    const int originX = (contentW - cell * columns) / 2 + left;
    const auto& pieces = zone.zone.pieces;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& id = pieces[i].id;
        if (const auto found = geo.cells.find(id); found != geo.cells.end()) {
            const auto [r, c] = found->second;
            // Grid rows and columns count from 1, so cell (1, 1) lies at the origin.
            targets.push_back({i, wxRect(originX + cell * (c - 1), top + cell * (r - 1), cell, cell)});
            continue;
        }
        const auto at = std::find(geo.outside.begin(), geo.outside.end(), id);
        if (at == geo.outside.end())
            continue;
        const auto j = static_cast<std::size_t>(at - geo.outside.begin());
        if (j >= slots.size())
            continue;
        const auto& slot = slots[j];
        targets.push_back({i, wxRect(originX + cell * (slot.column - 1),
                                     top + cell * geo.rows + outsideGap + (outsideGap + outsideH) * slot.row,
                                     cell * slot.span, outsideH)});
    }
    return top + cell * geo.rows + outsideRows * (outsideH + outsideGap) + bottom;
}

int layoutZone(const TableMeasure& m, const ZoneScene& zone, int width, int scaleWidth, int room,
               CanvasLayout& out) {
    const Margins margins = zoneMargins(m, zone);
    const int captionH = m.textHeight({16, true});
    out.captionRect = wxRect(margins.side, margins.top, width - 2 * margins.side, captionH);
    const int contentW = std::max(width - 2 * margins.side, m.fromDip(60));
    const int top = margins.top + captionH + m.fromDip(12);
    // An empty zone still reserves one line of text under its caption and gets no targets.
    // Returning here also means the passes below can count on at least one piece.
    if (zone.zone.pieces.empty())
        return top + m.textHeight({13}) + margins.bottom;
    switch (zone.layout.arrange) {
    case games::Arrange::spread:
    case games::Arrange::pile:
        return layoutSpread(m, zone, scaleWidth, margins.side, contentW, top, margins.bottom, out.targets);
    case games::Arrange::tiles:
    case games::Arrange::list:
        return layoutGrid(m, zone, scaleWidth, margins.side, contentW, top, margins.bottom, room,
                          out.targets);
    case games::Arrange::board:
        return layoutBoardZone(m, zone, margins.side, contentW, top, margins.bottom, room, out.targets);
    }
    return top + margins.bottom;
}

// Places the caption and returns the y where the first row below it starts.
int captionBlock(const TableMeasure& m, int width, CanvasLayout& out) {
    const int captionH = m.textHeight({18, true});
    out.captionRect = wxRect(m.fromDip(4), m.fromDip(8), width - m.fromDip(8), captionH);
    return m.fromDip(8) + captionH + m.fromDip(8);
}

int layoutPlayers(const TableMeasure& m, std::size_t seatCount, int width, CanvasLayout& out) {
    int y = captionBlock(m, width, out);
    for (std::size_t i = 0; i < seatCount; ++i) {
        out.targets.push_back({i, wxRect(m.fromDip(4), y, width - m.fromDip(8), m.fromDip(36))});
        y += m.fromDip(36) + m.fromDip(4);
    }
    return y + m.fromDip(4);
}

// Places the chips from left to right, wrapping at the right margin. With no items the height
// still includes one chip row.
int layoutTable(const TableMeasure& m, const std::vector<games::InfoItem>& items, int width,
                CanvasLayout& out) {
    const TableFontSpec labelFont{14};
    const TableFontSpec valueFont{14, true};
    const int lineH = m.fromDip(12) + m.textHeight(valueFont);
    const int margin = m.fromDip(4);
    int y = captionBlock(m, width, out);
    int x = margin;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int natural = m.fromDip(5) + m.textWidth(items[i].label + ":", labelFont) +
                            m.textWidth(items[i].value, valueFont) + m.fromDip(24);
        const int chipW = std::min(width - m.fromDip(8), natural);
        // The first chip of a row is exempt, and chipW is limited to the full row, so a very long
        // entry cannot leave a blank row above itself.
        if (x > margin && x + chipW > width - margin) {
            x = margin;
            y += lineH + m.fromDip(8);
        }
        out.targets.push_back({i, wxRect(x, y, chipW, lineH)});
        x += chipW + m.fromDip(8);
    }
    return y + lineH + m.fromDip(8);
}

} // namespace

CanvasLayout layoutCanvas(const TableMeasure& measure, TableCanvasKind kind, int clientWidth,
                          const ZoneScene& zone, std::size_t seatCount,
                          const std::vector<games::InfoItem>& items, int room) {
    CanvasLayout out;
    // A narrower window gets the layout for 200 DIP, whose right part falls outside the client
    // area.
    const int width = std::max(clientWidth, measure.fromDip(200));
    out.scaleWidth = measure.toDip(width) + 16;
    switch (kind) {
    case TableCanvasKind::Zone:
        out.height = layoutZone(measure, zone, width, out.scaleWidth, room, out);
        break;
    case TableCanvasKind::Players:
        out.height = layoutPlayers(measure, seatCount, width, out);
        break;
    case TableCanvasKind::Table:
        out.height = layoutTable(measure, items, width, out);
        break;
    default:
        out.height = 0;
        break;
    }
    return out;
}

// Counts placed cells, not possible columns: three tiles in a grid with space for five give 3.
std::size_t tileColumns(const ZoneScene& zone, const CanvasLayout& laid) {
    if (zone.layout.arrange != games::Arrange::tiles || laid.targets.empty())
        return 0;
    // Tiles are placed row by row in piece order, so the first row ends where the top changes.
    const int top = laid.targets.front().rect.y;
    const auto end = std::find_if(laid.targets.begin(), laid.targets.end(),
                                  [top](const HitTarget& target) { return target.rect.y != top; });
    return static_cast<std::size_t>(end - laid.targets.begin());
}

std::optional<std::size_t> hitTest(const std::vector<HitTarget>& targets, const wxPoint& point) {
    // Searching backwards finds the topmost target. In a pile with cards at x 0 to 60 and 23 to
    // 83, a point at x 30 belongs to the second.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        if (it->rect.Contains(point))
            return it->index;
    return std::nullopt;
}

// Must name exactly the cases where the passes above use the room, because TableCanvas::setRoom
// skips the new layout when this is false.
bool fitsToRoom(const ZoneScene& zone) {
    // Tested first because all_of is true for an empty range, while an empty zone has a height
    // that ignores the room.
    if (zone.zone.pieces.empty())
        return false;
    if (zone.layout.arrange == games::Arrange::board)
        return true;
    return zone.layout.arrange == games::Arrange::tiles &&
           std::all_of(zone.zone.pieces.begin(), zone.zone.pieces.end(), hasShortFace);
}

bool isActiveTarget(TableCanvasKind kind, const ZoneScene& zone, std::size_t index) {
    if (kind == TableCanvasKind::Players || kind == TableCanvasKind::Table)
        return true;
    // An index beyond the pieces counts as inactive, so the access below stays in range.
    if (kind != TableCanvasKind::Zone || !zone.choosing || index >= zone.zone.pieces.size())
        return false;
    return zone.zone.pieces[index].selectable;
}

} // namespace sonvela::ui
