#pragma once
// Painting a table canvas from its last layout: the strips, the table surface, captions and the
// pieces with their marks. It draws on any DC, so a test paints into a bitmap at any scale.

#include "ui/games/table_canvas_layout.h"
#include "ui/games/table_canvas_metrics.h"
#include "ui/games/table_canvas_palette.h"

#include <wx/dc.h>
#include <wx/font.h>

#include <optional>
#include <vector>

class wxWindow;

namespace sonvela::ui {

/// Everything one paint reads.
struct CanvasPicture {
    TableCanvasKind kind = TableCanvasKind::Zone;
    const CanvasLayout* laid = nullptr;
    const ZoneScene* zone = nullptr;
    const std::vector<games::Seat>* seats = nullptr;
    const std::vector<games::InfoItem>* items = nullptr;
    std::optional<std::size_t> current;
    bool listFocused = false;
    std::optional<std::size_t> hover;
    wxColour background = *wxWHITE;
    wxColour foreground = *wxBLACK;
    wxPoint position; ///< the canvas in its parent, for the stack's span
};

/// A canvas font: pixel height from the DIP size (or its own pixel height), default family, and
/// the serif face (Georgia or its stand-in) only when serif.
wxFont tableFont(const TableMeasure& measure, const TableFontSpec& spec);
/// Measures with the DC's text extents at the given DIP scale.
TableMeasure dcMeasure(wxDC& dc, double scale);
/// The factor the window's FromDIP applies: the one scale of its layout, painting and hit tests.
double layoutScale(const wxWindow& window);
/// Measures with the window's own DIP conversion and text extents.
TableMeasure windowMeasure(wxWindow& window);

/// Paints the whole client area at the measure's scale, the one its layout used.
void paintTableCanvas(wxDC& dc, const wxSize& client, const TableMeasure& measure,
                      const TablePalette& palette, const CanvasPicture& picture);

} // namespace sonvela::ui
