/*
 * Draws one zone as a board in passes over the same hit targets. The grid is worked out once, then
 * cells paints the backgrounds and records the side length that links takes as its unit, so it has
 * to run first. Captions go over the links to stay readable, and markers puts seat tokens and
 * rings on top. Pieces outside the grid still get a background, text and markers, with sizes taken
 * from the scale instead of the cell.
 */
#include "ui/games/table_board_drawing.h"

#include "games/layout_geometry.h"

#include <wx/graphics.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sonvela::ui {
namespace {

using C = TableColour;
using P2 = wxPoint2DDouble;

wxColour withAlpha(const wxColour& c, int alpha) {
    return wxColour(c.Red(), c.Green(), c.Blue(), static_cast<unsigned char>(alpha));
}

// Takes 1.5 pixels off each side: a target 100 wide is painted 97 wide, and two targets sharing an
// edge show a gap of 3 between them.
wxRect2DDouble shrunk(const wxRect& t) {
    return wxRect2DDouble(t.x + 1.5, t.y + 1.5, t.width - 3, t.height - 3);
}

/// A value as a board shows it: a text unchanged, a number as its JSON text; nothing otherwise.
std::optional<std::string> valueText(const nlohmann::json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number())
        return value.dump();
    return std::nullopt;
}

// Meant for a single paint: it holds references into the tools and the picture, which must outlive
// it, and cell carries a result from one pass to the next.
class BoardPainter {
public:
    // The grid is built from zone, so zone must stay declared before it: members are initialised
    // in declaration order. The picture's zone is dereferenced here and must not be null.
    BoardPainter(const PaintTools& tools, const CanvasPicture& picture)
        : t(tools), pic(picture), zone(*picture.zone),
          grid(games::layoutBoard(zone.zone, zone.layout.board)) {}

    void cells();
    void links();
    /// The cells' values and faces, over the links so that none hides what a cell says.
    void captions();
    void markers(const wxColour& chosenColour, const wxColour& focusColour);

private:
    // Null for a target whose index lies beyond the zone's pieces; the passes skip such a target.
    const games::Piece* pieceOf(const HitTarget& target) const {
        return target.index < zone.zone.pieces.size() ? &zone.zone.pieces[target.index] : nullptr;
    }
    bool outside(const games::Piece& p) const {
        return std::find(grid.outside.begin(), grid.outside.end(), p.id) != grid.outside.end();
    }
    struct CellColours {
        wxColour fill;
        wxColour ink;
    };
    CellColours coloursOf(const games::Piece& p) const;
    void cellText(const games::Piece& p, const wxRect2DDouble& r, bool onBoard, const CellColours& colours);
    /// One line of a cell's text on a patch of the cell's own colour.
    void backedText(const std::string& line, const TableFontSpec& font, const CellColours& colours, double x,
                    double y) const;
    // For the three link shapes, a and b are the centres of the linked cells, d is b - a, e the
    // unit vector along it, n the perpendicular to e, and u a hundredth of the cell's side, so the
    // shapes scale with the board.
    void ladder(P2 a, P2 b, P2 e, P2 n, double length, double u);
    void snake(P2 a, P2 d, P2 e, P2 n, double length, double u);
    void arrow(P2 a, P2 b, P2 e, P2 n, double u);

    const PaintTools& t;
    const CanvasPicture& pic;
    const ZoneScene& zone;
    games::BoardGrid grid;
    double cell = 0; ///< the side of the last on-board target: the links' unit
};

BoardPainter::CellColours BoardPainter::coloursOf(const games::Piece& p) const {
    const bool water = zone.strip.surface == 3;
    bool odd = false;
    // The parity of row plus column makes the checker pattern: row 1, column 1 sums to 2 and is
    // even, its neighbour in column 2 sums to 3 and is odd. A piece without a grid cell keeps the
    // even colour.
    if (const auto found = grid.cells.find(p.id); found != grid.cells.end())
        odd = (found->second.row + found->second.column) % 2 != 0;
    CellColours colours{water ? t[odd ? C::waterCellOdd : C::waterCellEven]
                              : t[odd ? C::cellOdd : C::cellEven],
                        t[water ? C::waterCellText : C::cellText]};
    // A tone replaces both colours, on water too. One offset serves the fill and the text, so both
    // palette runs must follow the order of the tones: a tone of value 1 gives offset 0, the first
    // entry of each run.
    if (const auto tone = zone.table.toneOf(p); tone != games::Tone::none) {
        const auto offset = static_cast<std::size_t>(tone) - 1;
        colours.fill = t.pal.colours[static_cast<std::size_t>(C::toneFillGood) + offset];
        colours.ink = t.pal.colours[static_cast<std::size_t>(C::toneTextGood) + offset];
    }
    return colours;
}

void BoardPainter::cells() {
    const bool water = zone.strip.surface == 3;
    const double s = t.s;
    for (const auto& target : pic.laid->targets) {
        const auto* p = pieceOf(target);
        if (!p)
            continue;
        const auto colours = coloursOf(*p);
        const wxColour outline = t.pal.highContrast ? colours.ink : kNoColour;
        const auto r = shrunk(target.rect);
        if (!outside(*p)) {
            t.fillRoundedRect(r, water ? 0.3 * r.m_width : 4 * s, colours.fill, outline, 1);
            // The full target width, not the shrunk one, because links needs the distance from one
            // cell to the next. It stays 0 when no piece is on the board.
            cell = target.rect.width;
        } else {
            t.fillRoundedRect(r, 8 * s, colours.fill, outline, 1);
        }
    }
}

void BoardPainter::captions() {
    for (const auto& target : pic.laid->targets)
        if (const auto* p = pieceOf(target))
            cellText(*p, shrunk(target.rect), !outside(*p), coloursOf(*p));
}

void BoardPainter::backedText(const std::string& line, const TableFontSpec& font, const CellColours& colours,
                              double x, double y) const {
    if (line.empty())
        return;
    // Only where a link crosses does the patch show: elsewhere it is the cell's own colour.
    const double pad = std::max(1.0, 2 * t.s);
    const double w = t.m.textWidth(line, font), h = t.m.textHeight(font);
    t.fillRoundedRect(wxRect2DDouble(x - pad, y, w + 2 * pad, h), 2 * t.s, colours.fill, kNoColour, 1);
    t.text(line, font, colours.ink, x, y);
}

void BoardPainter::cellText(const games::Piece& p, const wxRect2DDouble& r, bool onBoard,
                            const CellColours& colours) {
    const double s = t.s;
    // The length the margins are shares of: the painted width on the board, a fixed scaled size
    // outside it.
    const double a = onBoard ? r.m_width : 52 * s;
    double y = r.m_y + 0.07 * a;
    double faceHeight = 13 * s;
    if (onBoard) {
        const auto& board = zone.layout.board;
        if (board && board->captionValue)
            if (const auto value = valueText(p.value)) {
                // The font height is clamped, but y moves on by shares of the cell. With a at 97
                // and a scale of 1, 23.28 is capped to 14 while y advances by 27.16.
                const int height = static_cast<int>(std::clamp(0.24 * a, 8 * s, 14 * s));
                backedText(*value, pixelFont(height, true), colours, r.m_x + 0.09 * a, y);
                y += 0.04 * a + 0.24 * a;
            }
        // Applies to cells on the board, after their value; pieces outside go straight to their
        // face lines.
        if (!p.face)
            return;
        faceHeight = std::clamp(0.17 * a, 7 * s, 12 * s);
    }
    // Only the first line: a cell has no room for more.
    const auto font = pixelFont(static_cast<int>(faceHeight), true);
    const double x = onBoard ? r.m_x + 0.09 * a : r.m_x + 8 * s;
    const int rowHeight = t.m.textHeight(font);
    // On the board this leaves the 0.09 margin on both sides: from a width of 97, 79.54 is cut to
    // 79 pixels.
    for (const auto& row :
         wrapText(t.m, games::faceLines(p).first, font, static_cast<int>(r.m_width - 0.18 * a))) {
        backedText(row, font, colours, x, y);
        y += rowHeight;
    }
}

void BoardPainter::links() {
    // Without a piece on the board there is no cell size, and so no scale to draw links with.
    if (cell < 1 || grid.links.empty())
        return;
    double ox = 0, oy = 0;
    // One placed piece is enough to find the board's origin, as the cells are equal squares and
    // rows and columns count from 1. With a cell of 100, a target at x 250 in column 3 gives an
    // origin of 50, and centre then returns 50 + 2.5 * 100 = 300, the middle of that target.
    for (const auto& target : pic.laid->targets) {
        const auto* p = pieceOf(target);
        if (!p)
            continue;
        if (const auto found = grid.cells.find(p->id); found != grid.cells.end()) {
            ox = target.rect.x - cell * (found->second.column - 1);
            oy = target.rect.y - cell * (found->second.row - 1);
            break;
        }
    }
    auto centre = [&](const std::string& id) {
        const auto& at = grid.cells.at(id);
        return P2(ox + (at.column - 0.5) * cell, oy + (at.row - 0.5) * cell);
    };
    const double u = cell / 100.0;
    t.gc.PushState();
    for (const auto& link : grid.links) {
        // centre looks ids up with at, which throws for an unknown one, so a link with an end off
        // the grid is dropped first.
        if (!grid.cells.contains(link.from) || !grid.cells.contains(link.to))
            continue;
        const P2 a = centre(link.from), b = centre(link.to);
        const P2 d = b - a;
        // A link from a cell to itself has distance 0; the floor of 1 avoids dividing by zero and
        // leaves e and n as zero vectors.
        const double length = std::max(std::hypot(d.m_x, d.m_y), 1.0);
        const P2 e(d.m_x / length, d.m_y / length);
        const P2 n(-e.m_y, e.m_x);
        switch (link.kind) {
        case games::LinkKind::ladder:
            ladder(a, b, e, n, length, u);
            break;
        case games::LinkKind::snake:
            snake(a, d, e, n, length, u);
            break;
        case games::LinkKind::plain:
            arrow(a, b, e, n, u);
            break;
        }
    }
    t.gc.PopState();
}

void BoardPainter::ladder(P2 a, P2 b, P2 e, P2 n, double length, double u) {
    const P2 from = a + e * (12 * u), to = b - e * (12 * u);
    t.pen(withAlpha(t[C::ladderRung], 230), 5 * u, true);
    // Rungs come before the rails, which then cover their ends. With u at 1 and a length of 200
    // they stand at 22, 49, 76, 103, 130 and 157 from the rail's start; a length of 52 or less
    // gets none.
    for (double along = 22 * u; along < length - 30 * u; along += 27 * u) {
        const P2 mid = from + e * along;
        const P2 one = mid + n * (15 * u), two = mid - n * (15 * u);
        t.gc.StrokeLine(one.m_x, one.m_y, two.m_x, two.m_y);
    }
    t.pen(withAlpha(t[C::ladderRail], 230), 7 * u, true);
    for (const double side : {15.0, -15.0}) {
        const P2 start = from + n * (side * u), end = to + n * (side * u);
        t.gc.StrokeLine(start.m_x, start.m_y, end.m_x, end.m_y);
    }
}

void BoardPainter::snake(P2 a, P2 d, P2 e, P2 n, double length, double u) {
    // About one wave for each 170u, and at least one, which also keeps steps above zero for the
    // division below. With u at 1, a length of 340 gives 2 waves in 28 steps with an amplitude of
    // 24; a length of 100 gives 1 wave of about 14.3.
    const long waves = std::max(std::lround(length / (170 * u)), 1L);
    const double amplitude = std::min(length / 7, 24 * u);
    const long steps = 14 * waves;
    wxGraphicsPath body = t.gc.CreatePath();
    for (long j = 0; j <= steps; ++j) {
        const double along = static_cast<double>(j) / static_cast<double>(steps);
        // Whole waves make the sine return to zero at both ends, so the body starts on a and ends
        // on b. The swing shrinks to 60 percent towards b, the tail.
        const double w = std::sin(2 * std::numbers::pi * static_cast<double>(waves) * along) * amplitude *
                         (1 - 0.4 * along);
        const P2 point = a + d * along + n * w;
        if (j == 0)
            body.MoveToPoint(point);
        else
            body.AddLineToPoint(point);
    }
    t.pen(withAlpha(t[C::snakeBody], 230), 15 * u, true);
    t.gc.StrokePath(body);
    wxGraphicsPenInfo spots(withAlpha(t[C::snakeSpots], 230));
    spots.Width(4 * u).Style(wxPENSTYLE_DOT).Cap(wxCAP_ROUND);
    t.gc.SetPen(t.gc.CreatePen(spots));
    t.gc.StrokePath(body);

    // The head faces away from the tail's end.
    t.gc.PushState();
    // Moving the origin before turning makes the head rotate about a. In the turned frame x points
    // away from b, so the head reaches 20u outwards and 12u back over the body.
    t.gc.Translate(a.m_x, a.m_y);
    t.gc.Rotate(std::atan2(-e.m_y, -e.m_x));
    t.noPen();
    t.brush(t[C::snakeBody]);
    t.gc.DrawEllipse(-12 * u, -12 * u, 32 * u, 24 * u);
    t.brush(*wxWHITE);
    t.gc.DrawEllipse(5 * u, -9 * u, 6 * u, 6 * u);
    t.gc.DrawEllipse(5 * u, 3 * u, 6 * u, 6 * u);
    t.brush(wxColour(17, 17, 17));
    t.gc.DrawEllipse(7 * u, -8 * u, 3 * u, 3 * u);
    t.gc.DrawEllipse(7 * u, 4 * u, 3 * u, 3 * u);
    // Restores the unturned coordinates, which the links drawn after this one rely on.
    t.gc.PopState();
}

void BoardPainter::arrow(P2 a, P2 b, P2 e, P2 n, double u) {
    // The arrow keeps clear of both centres. With u at 1 and a length of 200, the shaft runs from
    // 20 to 158, where the head's base lies, and the tip is at 176.
    const P2 tip = b - e * (24 * u);
    const P2 end = tip - e * (18 * u);
    const P2 start = a + e * (20 * u);
    t.pen(t[C::linkArrow], 6 * u, true);
    t.gc.StrokeLine(start.m_x, start.m_y, end.m_x, end.m_y);
    wxGraphicsPath head = t.gc.CreatePath();
    head.MoveToPoint(tip);
    head.AddLineToPoint(end + n * (11 * u));
    head.AddLineToPoint(end - n * (11 * u));
    head.CloseSubpath();
    t.brush(t[C::linkArrow]);
    t.noPen();
    t.gc.FillPath(head, wxODDEVEN_RULE);
}

void BoardPainter::markers(const wxColour& chosenColour, const wxColour& focusColour) {
    const double s = t.s;
    for (const auto& target : pic.laid->targets) {
        const auto* p = pieceOf(target);
        if (!p)
            continue;
        const wxRect& T = target.rect;
        if (!outside(*p)) {
            // Tokens fill the bottom right corner leftwards. With a width of 100 and a scale of 1,
            // v is 40 capped to 26, and the tokens start 67, 38 and 9 pixels from the left edge.
            const double v = std::clamp(0.4 * T.width, 10 * s, 26 * s);
            double x = T.x + T.width - 1 - 0.06 * T.width - v;
            const double y = T.y + T.height - 1 - 0.07 * T.width - v;
            for (const int seat : p->seats) {
                drawSeatToken(t, x, y, v, seat, zone.seatNames);
                x -= 0.03 * T.width + v;
            }
        } else {
            // Outside the board the tokens have a fixed size and run from the left edge
            // rightwards.
            const double v = 22 * s;
            double x = T.x + 8 * s;
            const double y = T.y + T.height - 1 - 6 * s - v;
            for (const int seat : p->seats) {
                drawSeatToken(t, x, y, v, seat, zone.seatNames);
                x += 4 * s + v;
            }
        }
        const auto r = shrunk(T);
        if (p->isChosen(zone.chosen))
            t.strokeRing(r, s, 3 * s, 6 * s, chosenColour);
        // A piece can be both chosen and current; the focus ring is drawn second so that it lies
        // on top wherever the two meet.
        if (pic.listFocused && pic.current == target.index)
            t.strokeRing(r, 2 * s, 3 * s, 8 * s, focusColour);
    }
}

} // namespace

void paintBoard(const PaintTools& tools, const CanvasPicture& picture, const wxColour& chosenColour,
                const wxColour& focusColour) {
    BoardPainter painter(tools, picture);
    painter.cells();
    painter.links();
    painter.captions();
    painter.markers(chosenColour, focusColour);
}

void drawSeatToken(const PaintTools& tools, double x, double y, double v, int seat,
                   const std::map<int, std::string>& seatNames) {
    // The same offset picks the fill and the ink, so the palette's two seat runs must keep the
    // same order.
    const auto colour = static_cast<std::size_t>(games::seatColour(seat));
    tools.brush(tools.pal.colours[static_cast<std::size_t>(C::seat0) + colour]);
    tools.pen(tools[C::tokenRing], 2 * tools.s);
    tools.gc.DrawEllipse(x, y, v, v);
    const auto found = seatNames.find(seat);
    const std::string initial = games::initialOf(found == seatNames.end() ? std::string() : found->second);
    // Slightly over half the token, but never below 6: a token of 26 gives 14, one of 10 would
    // give 5 and gets 6.
    const auto font = pixelFont(std::max(static_cast<int>(0.55 * v), 6), true);
    tools.font(font, tools.pal.colours[static_cast<std::size_t>(C::seatInk0) + colour]);
    const wxString text = utf8Text(initial);
    double w = 0, h = 0;
    // Measured only after the font is set, since the extent depends on the context's current font;
    // half the leftover space on each axis then centres the initial.
    tools.gc.GetTextExtent(text, &w, &h);
    tools.gc.DrawText(text, x + (v - w) / 2, y + (v - h) / 2);
}

} // namespace sonvela::ui
