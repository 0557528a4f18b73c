#pragma once
// Playing cards, card backs and dice as drawn objects: a card is 100 units wide and 140 high, a die
// 100 square, and every mark sits at a fixed point of those units, so the picture scales with the
// piece rectangle. The pip tables are constant and shared.

#include "games/table_layout.h"
#include "ui/games/table_paint_tools.h"

#include <array>
#include <span>

class wxGraphicsPath;

namespace sonvela::ui {

/// A point in card or die units.
struct UnitPoint {
    double x = 0;
    double y = 0;
};

/// The pip points of a card rank "2" to "10"; empty for any other rank.
std::span<const UnitPoint> cardPips(const std::string& rank);
/// The pip points of a die face, clamped to 0..6 (0: none).
std::span<const UnitPoint> diePips(int face);

/// Red for hearts and diamonds, ink for clubs, spades and any other letter.
wxColour suitColour(const TablePalette& palette, char suit);

/// Adds the suit's outline, a box of `side` pixels centred on (cx, cy), to the path; clubs for any
/// letter but D, H and S. Upside down turns the box half a turn.
void suitPath(wxGraphicsPath& path, char suit, double cx, double cy, double side, bool upsideDown);

/// Draws into a card rectangle r (height 1.4 times its width).
class CardDrawing {
public:
    CardDrawing(const PaintTools& tools, const wxRect2DDouble& r) : t(tools), r(r), u(r.m_width / 100.0) {}

    void face(const games::CardFace& card) const;
    void back() const;
    /// A suit mark at a card point, `size` card units across.
    void fillSuit(char suit, UnitPoint at, double size, bool upsideDown) const;

private:
    wxPoint2DDouble at(UnitPoint p) const { return {r.m_x + p.x * u, r.m_y + p.y * u}; }
    void body() const;
    void index(const std::string& rank, const wxColour& colour) const;
    void court(const games::CardFace& card, const wxColour& colour) const;

    const PaintTools& t;
    wxRect2DDouble r;
    double u;
};

void drawCardFace(const PaintTools& tools, const wxRect2DDouble& r, const games::CardFace& card);
void drawCardBack(const PaintTools& tools, const wxRect2DDouble& r);
/// A die in its square r showing `face` pips (clamped to 0..6).
void drawDie(const PaintTools& tools, const wxRect2DDouble& r, int face);

} // namespace sonvela::ui
