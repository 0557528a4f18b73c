/*
 * Draws playing cards and dice through a PaintTools, with every mark placed in hundredths of the
 * piece's width and multiplied by u on the way to pixels. A card is built from the bottom up:
 * shadow and body first, then the corner indices and small suits, then the ace, court panel or
 * pips, because later steps paint over earlier ones. Each suit mark goes through fillSuit, which
 * takes its outline from suitPath and its colour from suitColour. Dice use their own pip table and
 * share only the point type, the palette colours and the PaintTools helpers with cards.
 */
#include "ui/games/table_card_drawing.h"

#include "ui/games/table_canvas_paint.h"

#include <wx/graphics.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace sonvela::ui {
namespace {

using C = TableColour;

/// Ranks "2" to "10", each with its pips from the top left, row by row.
const std::array<std::vector<UnitPoint>, 9>& cardPipTable() {
    // cardPips hands out spans that point into these vectors, so the table has to be static; a
    // local one would leave every span dangling. Index 0 is rank 2 and index 8 is rank 10.
    static const std::array<std::vector<UnitPoint>, 9> table = {{
        {{50, 27}, {50, 113}},
        {{50, 27}, {50, 70}, {50, 113}},
        {{32, 27}, {68, 27}, {32, 113}, {68, 113}},
        {{32, 27}, {68, 27}, {50, 70}, {32, 113}, {68, 113}},
        {{32, 27}, {68, 27}, {32, 70}, {68, 70}, {32, 113}, {68, 113}},
        {{32, 27}, {68, 27}, {50, 48.5}, {32, 70}, {68, 70}, {32, 113}, {68, 113}},
        {{32, 27}, {68, 27}, {50, 48.5}, {32, 70}, {68, 70}, {50, 91.5}, {32, 113}, {68, 113}},
        {{32, 27}, {68, 27}, {32, 55.7}, {68, 55.7}, {50, 70}, {32, 84.3}, {68, 84.3}, {32, 113}, {68, 113}},
        {{32, 27},
         {68, 27},
         {50, 41.3},
         {32, 55.7},
         {68, 55.7},
         {32, 84.3},
         {68, 84.3},
         {50, 98.7},
         {32, 113},
         {68, 113}},
    }};
    return table;
}

// Indexed by the face itself: the empty entry 0 stands for a blank die and saves an offset.
const std::array<std::vector<UnitPoint>, 7>& diePipTable() {
    static const std::array<std::vector<UnitPoint>, 7> table = {{
        {},
        {{50, 50}},
        {{28, 28}, {72, 72}},
        {{28, 28}, {50, 50}, {72, 72}},
        {{28, 28}, {72, 28}, {28, 72}, {72, 72}},
        {{28, 28}, {72, 28}, {50, 50}, {28, 72}, {72, 72}},
        {{28, 25}, {72, 25}, {28, 50}, {72, 50}, {28, 75}, {72, 75}},
    }};
    return table;
}

bool isCourt(const std::string& rank) {
    return rank == "J" || rank == "Q" || rank == "K";
}

} // namespace

std::span<const UnitPoint> cardPips(const std::string& rank) {
    if (rank.empty() || rank.size() > 2)
        return {};
    // Stays 0 for whatever isn't a number rank, so "A", "1" and "11" all end in the empty span
    // below. For "7", n is 7 and index 5 holds its seven points.
    int n = 0;
    if (rank == "10")
        n = 10;
    else if (rank.size() == 1 && rank[0] >= '2' && rank[0] <= '9')
        n = rank[0] - '0';
    if (n < 2)
        return {};
    const auto& pips = cardPipTable()[static_cast<std::size_t>(n - 2)];
    return {pips.data(), pips.size()};
}

std::span<const UnitPoint> diePips(int face) {
    // The clamp keeps the index inside the seven entries: face 9 shows six pips, face -1 shows
    // none.
    const auto& pips = diePipTable()[static_cast<std::size_t>(std::clamp(face, 0, 6))];
    return {pips.data(), pips.size()};
}

wxColour suitColour(const TablePalette& palette, char suit) {
    return suit == 'H' || suit == 'D' ? palette[C::redSuit] : palette[C::ink];
}

void suitPath(wxGraphicsPath& path, char suit, double cx, double cy, double side, bool upsideDown) {
    // Outlines are written in a 100 by 100 box whose top left is (left, top). With side 50 and cx
    // 100, left is 75 and k is 0.5, so box x 88 lands on pixel 119.
    const double left = cx - side / 2, top = cy - side / 2, k = side / 100.0;
    auto p = [&](double bx, double by) {
        // Mirroring both axes is a half turn, so (50, 4) becomes (50, 96) and the winding
        // direction of the outline doesn't change.
        if (upsideDown) {
            bx = 100 - bx;
            by = 100 - by;
        }
        return wxPoint2DDouble(left + bx * k, top + by * k);
    };
    auto move = [&](double bx, double by) { path.MoveToPoint(p(bx, by)); };
    auto line = [&](double bx, double by) { path.AddLineToPoint(p(bx, by)); };
    auto curve = [&](double x1, double y1, double x2, double y2, double x, double y) {
        path.AddCurveToPoint(p(x1, y1), p(x2, y2), p(x, y));
    };
    switch (suit) {
    case 'D':
        move(50, 4);
        line(88, 50);
        line(50, 96);
        line(12, 50);
        path.CloseSubpath();
        return;
    case 'H':
        // Runs from the bottom tip round the left lobe to the notch at (50, 20), then mirrors that
        // down the right lobe.
        move(50, 90);
        curve(50, 90, 6, 62, 6, 33);
        curve(6, 17, 18, 7, 32, 7);
        curve(41, 7, 47, 12, 50, 20);
        curve(53, 12, 59, 7, 68, 7);
        curve(82, 7, 94, 17, 94, 33);
        curve(94, 62, 50, 90, 50, 90);
        path.CloseSubpath();
        return;
    case 'S':
        // Runs from the top tip down the right side, out to the foot of the stem at y 95, across
        // it, and back up the left side.
        move(50, 5);
        curve(50, 5, 91, 33, 91, 58);
        curve(91, 72, 81, 80, 70, 80);
        curve(62, 80, 56, 76, 53, 71);
        curve(54, 81, 58, 88, 65, 95);
        line(35, 95);
        curve(42, 88, 46, 81, 47, 71);
        curve(44, 76, 38, 80, 30, 80);
        curve(19, 80, 9, 72, 9, 58);
        curve(9, 33, 50, 5, 50, 5);
        path.CloseSubpath();
        return;
    default:
        // The two lower circles reach only to x 46 and x 54, so the square drawn after them, from
        // 41 to 59, closes the gap in the middle.
        for (const auto& [bx, by] : {std::pair{50.0, 30.0}, {28.0, 58.0}, {72.0, 58.0}}) {
            const auto centre = p(bx, by);
            path.AddCircle(centre.m_x, centre.m_y, 18 * k);
        }
        move(41, 42);
        line(59, 42);
        line(59, 64);
        line(41, 64);
        path.CloseSubpath();
        // The stem winds the way the circles and the square do: the winding fill would leave a
        // hole where a part wound the other way overlaps them.
        move(54, 58);
        curve(54, 77, 58, 87, 66, 95);
        line(34, 95);
        curve(42, 87, 46, 77, 46, 58);
        path.CloseSubpath();
        return;
    }
}

void CardDrawing::body() const {
    // The shadow goes first: the card then covers all of it but the strip that sticks out below.
    t.dropShadow(r, 0.08 * r.m_width);
    t.fillRoundedRect(r, 0.08 * r.m_width, t[C::cardFace], t[C::cardEdge], t.pal.borderWidth);
}

void CardDrawing::fillSuit(char suit, UnitPoint point, double size, bool upsideDown) const {
    wxGraphicsPath path = t.gc.CreatePath();
    const auto centre = at(point);
    suitPath(path, suit, centre.m_x, centre.m_y, size * u, upsideDown);
    t.brush(suitColour(t.pal, suit));
    t.noPen();
    // The club's circles, square and stem overlap, and the odd-even rule would punch holes where
    // they do.
    t.gc.FillPath(path, wxWINDING_RULE);
}

void CardDrawing::index(const std::string& rank, const wxColour& colour) const {
    // "10" gets a smaller size because it has two characters to fit in the same narrow corner. On
    // a card 30 pixels wide, 18 units are 5.4 pixels, which round to 5 and are then raised to the
    // minimum of 6.
    const int height = std::max(static_cast<int>(std::lround((rank == "10" ? 15 : 18) * u)), 6);
    // Has to come before GetTextExtent, which measures with the font currently set.
    t.font(pixelFont(height, true), colour);
    const wxString text = utf8Text(rank);
    double w = 0, h = 0, descent = 0;
    t.gc.GetTextExtent(text, &w, &h, &descent);
    const auto top = at({12, 21});
    // DrawText takes the top of the text, so the part above the baseline, h - descent, is
    // subtracted to put the baseline on unit y 21.
    t.gc.DrawText(text, top.m_x - w / 2, top.m_y - (h - descent));
    t.gc.PushState();
    // (12, 21) turned about the card's centre (50, 70). The origin moves here before the rotation
    // so that the text turns about this point, and the pushed state keeps the turn away from later
    // drawing.
    const auto corner = at({88, 119});
    t.gc.Translate(corner.m_x, corner.m_y);
    t.gc.Rotate(std::numbers::pi);
    t.gc.DrawText(text, -w / 2, -(h - descent));
    t.gc.PopState();
}

void CardDrawing::court(const games::CardFace& card, const wxColour& colour) const {
    t.gc.SetBrush(wxBrush(wxColour(colour.Red(), colour.Green(), colour.Blue(), 18)));
    t.pen(wxColour(colour.Red(), colour.Green(), colour.Blue(), 115), std::max(1.5 * u, 1.0));
    // The panel spans 23 to 77 across and 17 to 123 down, which centres it on the card.
    const auto corner = at({23, 17});
    t.gc.DrawRoundedRectangle(corner.m_x, corner.m_y, 54 * u, 106 * u, 5 * u);
    fillSuit(card.suit, {50, 42}, 20, false);
    const int height = std::max(static_cast<int>(std::lround(44 * u)), 8);
    t.font(pixelFont(height, true, true), colour);
    const wxString letter = utf8Text(card.rank);
    double w = 0, h = 0, descent = 0;
    t.gc.GetTextExtent(letter, &w, &h, &descent);
    const auto base = at({50, 98});
    t.gc.DrawText(letter, base.m_x - w / 2, base.m_y - (h - descent));
}

void CardDrawing::face(const games::CardFace& card) const {
    body();
    const wxColour colour = suitColour(t.pal, card.suit);
    index(card.rank, colour);
    fillSuit(card.suit, {12, 31}, 12, false);
    // The upper corner mark turned about the centre: 100 - 12 is 88 and 140 - 31 is 109.
    fillSuit(card.suit, {88, 109}, 12, true);
    if (card.rank == "A") {
        fillSuit(card.suit, {50, 70}, 44, false);
    } else if (isCourt(card.rank)) {
        court(card, colour);
    } else {
        // A pip on the middle line itself stays upright.
        for (const auto& pip : cardPips(card.rank))
            fillSuit(card.suit, pip, 17, pip.y > 70);
    }
}

void CardDrawing::back() const {
    body();
    const wxRect2DDouble panel(r.m_x + 7 * u, r.m_y + 7 * u, 86 * u, r.m_height - 14 * u);
    t.fillRoundedRect(panel, 5 * u, t[C::backField], kNoColour, 1);
    // The lattice lines start and end outside the panel, so they are clipped to it; the clip must
    // be gone again before the inner frame is drawn.
    t.gc.PushState();
    t.gc.Clip(panel.m_x, panel.m_y, panel.m_width, panel.m_height);
    t.pen(t[C::backLattice], std::max(3 * u, 1.0));
    // Measured along the horizontal. The lines run at 45 degrees, so a step of 14 units times the
    // square root of two leaves 14 units between neighbours.
    const double step = std::numbers::sqrt2 * 14 * u;
    // A rectangle of no width gives a step of 0, and the loop would never end.
    if (step > 0)
        for (double d = -panel.m_height; d < panel.m_width + panel.m_height; d += step) {
            // Each d draws one line falling to the right and one rising. Starting at minus the
            // panel height brings in the lines that begin left of the panel but still cross it.
            t.gc.StrokeLine(panel.m_x + d, panel.m_y, panel.m_x + d + panel.m_height,
                            panel.m_y + panel.m_height);
            t.gc.StrokeLine(panel.m_x + d, panel.m_y + panel.m_height, panel.m_x + d + panel.m_height,
                            panel.m_y);
        }
    t.gc.ResetClip();
    t.gc.PopState();
    // With no fill, the frame leaves the lattice visible inside it.
    t.gc.SetBrush(*wxTRANSPARENT_BRUSH);
    t.pen(wxColour(255, 255, 255, 140), std::max(1.5 * u, 1.0));
    t.gc.DrawRoundedRectangle(r.m_x + 13 * u, r.m_y + 13 * u, 74 * u, r.m_height - 26 * u, 3 * u);
}

void drawCardFace(const PaintTools& tools, const wxRect2DDouble& r, const games::CardFace& card) {
    CardDrawing(tools, r).face(card);
}

void drawCardBack(const PaintTools& tools, const wxRect2DDouble& r) {
    CardDrawing(tools, r).back();
}

void drawDie(const PaintTools& tools, const wxRect2DDouble& r, int face) {
    const double u = r.m_width / 100.0;
    // The body is inset by 3 units, which leaves room for the shadow, but the pips below are still
    // measured from r. On a die 100 pixels wide, the pip at (28, 28) covers 18.5 to 37.5 both
    // ways.
    const wxRect2DDouble body(r.m_x + 3 * u, r.m_y + 3 * u, 94 * u, 94 * u);
    tools.dropShadow(body, 18 * u);
    tools.fillRoundedRect(body, 18 * u, tools[C::cardFace], tools[C::cardEdge], tools.pal.borderWidth);
    tools.brush(tools[C::ink]);
    tools.noPen();
    for (const auto& pip : diePips(face))
        tools.gc.DrawEllipse(r.m_x + pip.x * u - 9.5 * u, r.m_y + pip.y * u - 9.5 * u, 19 * u, 19 * u);
}

} // namespace sonvela::ui
