#pragma once
// The layout passes of a table canvas: where the caption and every piece, seat row or info chip
// go for a client width, and which of them a point hits. No window is needed: sizes and text
// come through TableMeasure, which the canvas fills from its own window.

#include "games/table_layout.h"
#include "games/table_view.h"
#include "ui/games/table_canvas_metrics.h"

#include <wx/gdicmn.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::ui {

/// A zone's place in the stack of zone canvases that together draw the table.
struct TableStrip {
    int surface = 0;
    bool inStrip = false;
    bool first = false;
    bool last = false;
    bool mineStart = false;
    wxRect span; ///< union of the stacked canvases in their parent's coordinates
};

/// Everything a zone canvas draws.
struct ZoneScene {
    games::Zone zone;
    games::ZoneLayout layout;
    games::TableLayout table;
    bool choosing = false;
    std::vector<std::string> chosen;
    std::map<int, std::string> seatNames;
    TableStrip strip;
};

/// One thing a press can land on: an index into the canvas's pieces, seats or info entries.
struct HitTarget {
    std::size_t index = 0;
    wxRect rect;
};

/// Which picture a canvas draws.
enum class TableCanvasKind : int { Zone = 0, Players = 1, Table = 2 };

/// The result of one layout pass.
struct CanvasLayout {
    std::vector<HitTarget> targets; ///< in placing order: later ones lie on top
    wxRect captionRect;
    int height = 0;       ///< pixels
    int scaleWidth = 600; ///< laid width in DIP plus 16
};

/// Lays out a canvas of the kind at the client width (pixels); narrower than 200 DIP lays out at 200 DIP.
/// `room` (pixels, 0 for no limit) is the height the window can give the zone: square tiles and
/// board cells shrink to fit it, down to their smallest sizes, instead of growing with the width.
CanvasLayout layoutCanvas(const TableMeasure& measure, TableCanvasKind kind, int clientWidth,
                          const ZoneScene& zone, std::size_t seatCount,
                          const std::vector<games::InfoItem>& items, int room = 0);

/// Whether a zone's height follows the room it is given (square tiles and boards).
bool fitsToRoom(const ZoneScene& zone);

/// How many columns a zone drawn as tiles shows: the cells of its first drawn row; 0 for a zone
/// drawn otherwise.
std::size_t tileColumns(const ZoneScene& zone, const CanvasLayout& laid);

/// The index of the last target containing the point (left and top edges inside, right and bottom outside).
std::optional<std::size_t> hitTest(const std::vector<HitTarget>& targets, const wxPoint& point);

/// Whether the mouse marks the target: every seat row and chip, and selectable pieces while choosing.
bool isActiveTarget(TableCanvasKind kind, const ZoneScene& zone, std::size_t index);

} // namespace sonvela::ui
