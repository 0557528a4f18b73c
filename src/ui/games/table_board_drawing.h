#pragma once
// A zone arranged as a board: checkered cells with their values and faces, the links between
// cells (ladders, snakes, arrows) and round seat tokens, drawn over the hit targets of the
// canvas's last layout.

#include "ui/games/table_canvas_paint.h"
#include "ui/games/table_paint_tools.h"

#include <map>
#include <string>

namespace sonvela::ui {

/// Paints every target of a board zone: cells, then links, then the cells' texts over them, then
/// tokens and rings.
void paintBoard(const PaintTools& tools, const CanvasPicture& picture, const wxColour& chosenColour,
                const wxColour& focusColour);

/// A seat's round token, v pixels across with its top-left at (x, y), holding the initial of the
/// seat's name ("?" without one).
void drawSeatToken(const PaintTools& tools, double x, double y, double v, int seat,
                   const std::map<int, std::string>& seatNames);

} // namespace sonvela::ui
