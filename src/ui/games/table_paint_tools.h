#pragma once
// What every drawing of a table canvas shares: the graphics context of one paint, the measure and
// scale its layout used, the palette, and the small helpers (rounded rectangles, rings, shadows,
// text) that the piece, card and board drawings are made of.

#include "ui/games/table_canvas_metrics.h"
#include "ui/games/table_canvas_palette.h"

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/geometry.h>

#include <memory>
#include <string>

class wxGraphicsContext;

namespace sonvela::ui {

/// A colour that may be none: a fill of none leaves the inside unpainted, an outline of none draws nothing.
using MaybeColour = wxColour;
inline const wxColour kNoColour;

struct GraphicsFontCache;

struct PaintTools {
    wxGraphicsContext& gc;
    const TableMeasure& m;
    double s; ///< the layout's scale: n s is n DIP in the pixels being painted
    const TablePalette& pal;

    const wxColour& operator[](TableColour slot) const { return pal[slot]; }

    /// Fill and outline of integer width max(lround(width), 1); either may be none.
    void fillRoundedRect(const wxRect2DDouble& r, double radius, const MaybeColour& fill,
                         const MaybeColour& outline, double width) const;
    /// A ring `gap` outside the rectangle, of exactly `penWidth`.
    void strokeRing(const wxRect2DDouble& r, double gap, double penWidth, double radius,
                    const wxColour& colour) const;
    /// The rectangle 1.5 pixels down in black at alpha 70.
    void dropShadow(const wxRect2DDouble& r, double radius) const;
    /// Text with its top-left corner at (x, y).
    void text(const std::string& line, const TableFontSpec& font, const wxColour& colour, double x,
              double y) const;
    /// Text whose middle lies on cx, top at y.
    void textCentred(const std::string& line, const TableFontSpec& font, const wxColour& colour, double cx,
                     double y) const;
    /// A solid pen of a real width, optionally with round caps and joins.
    void pen(const wxColour& colour, double width, bool round = false) const;
    void noPen() const;
    void brush(const MaybeColour& colour) const;
    /// Sets the font in that colour, made once per paint.
    void font(const TableFontSpec& spec, const wxColour& colour) const;

    mutable std::shared_ptr<GraphicsFontCache> fonts;
};

wxRect2DDouble toDouble(const wxRect& r);
/// A UTF-8 text as a wxString.
wxString utf8Text(const std::string& text);

} // namespace sonvela::ui
