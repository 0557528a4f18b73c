/*
 * Sets pens, brushes and fonts on one graphics context and draws the shared shapes and text with
 * them. The helpers don't restore what they set, so code that draws on the context directly has to
 * choose its own pen, brush and font first. Centred text passes through text, which passes through
 * font, where the graphics fonts are cached.
 */
#include "ui/games/table_paint_tools.h"

#include "ui/games/table_canvas_paint.h"

#include <wx/graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>

namespace sonvela::ui {

/// The graphics fonts of one paint, by font and colour: making one is a trip through the font
/// system, and a board or a deck asks for the same few again and again.
struct GraphicsFontCache {
    std::map<std::tuple<int, bool, bool, int, std::uint32_t>, wxGraphicsFont> made;
};

void PaintTools::font(const TableFontSpec& spec, const wxColour& colour) const {
    // Made on first use; copies of the tools taken after that share the same cache.
    if (!fonts)
        fonts = std::make_shared<GraphicsFontCache>();
    // A graphics font carries its colour, so one face in two colours needs two entries.
    const auto key = std::make_tuple(spec.sizeDip, spec.bold, spec.serif, spec.pixelHeight,
                                     static_cast<std::uint32_t>(colour.GetRGBA()));
    // Leaves an existing entry alone and reports whether the key was new, so CreateFont runs only
    // on the first request.
    auto [at, added] = fonts->made.try_emplace(key);
    if (added)
        at->second = gc.CreateFont(tableFont(m, spec), colour);
    gc.SetFont(at->second);
}

wxRect2DDouble toDouble(const wxRect& r) {
    return wxRect2DDouble(r.x, r.y, r.width, r.height);
}

wxString utf8Text(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

void PaintTools::fillRoundedRect(const wxRect2DDouble& r, double radius, const MaybeColour& fill,
                                 const MaybeColour& outline, double width) const {
    brush(fill);
    if (outline.IsOk())
        gc.SetPen(wxPen(outline, std::max(1, static_cast<int>(std::lround(width)))));
    else
        gc.SetPen(*wxTRANSPARENT_PEN);
    gc.DrawRoundedRectangle(r.m_x, r.m_y, r.m_width, r.m_height, radius);
}

void PaintTools::strokeRing(const wxRect2DDouble& r, double gap, double penWidth, double radius,
                            const wxColour& colour) const {
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    pen(colour, penWidth);
    // A pen is centred on its path, so the path lies half a pen width beyond the gap. With gap 2
    // and pen 4 it runs 4 pixels outside the rectangle and the ink covers 2 to 6.
    gc.DrawRoundedRectangle(r.m_x - gap - penWidth / 2, r.m_y - gap - penWidth / 2,
                            r.m_width + 2 * gap + penWidth, r.m_height + 2 * gap + penWidth, radius);
}

void PaintTools::dropShadow(const wxRect2DDouble& r, double radius) const {
    fillRoundedRect(wxRect2DDouble(r.m_x, r.m_y + 1.5, r.m_width, r.m_height), radius, wxColour(0, 0, 0, 70),
                    kNoColour, 1);
}

void PaintTools::text(const std::string& line, const TableFontSpec& spec, const wxColour& colour, double x,
                      double y) const {
    font(spec, colour);
    gc.DrawText(utf8Text(line), x, y);
}

void PaintTools::textCentred(const std::string& line, const TableFontSpec& font, const wxColour& colour,
                             double cx, double y) const {
    text(line, font, colour, cx - m.textWidth(line, font) / 2.0, y);
}

void PaintTools::pen(const wxColour& colour, double width, bool round) const {
    wxGraphicsPenInfo info(colour);
    info.Width(width);
    if (round)
        info.Cap(wxCAP_ROUND).Join(wxJOIN_ROUND);
    gc.SetPen(gc.CreatePen(info));
}

void PaintTools::noPen() const {
    gc.SetPen(*wxTRANSPARENT_PEN);
}

void PaintTools::brush(const MaybeColour& colour) const {
    gc.SetBrush(colour.IsOk() ? wxBrush(colour) : *wxTRANSPARENT_BRUSH);
}

} // namespace sonvela::ui
