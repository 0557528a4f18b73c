#pragma once
// The rules by which a table canvas sizes its pieces: the fonts, text wrapping, the shape class of
// a piece, its caption and the size it needs. Measuring goes through TableMeasure, so layout runs
// without a display; the canvas supplies one over its window.

#include "games/table_layout.h"
#include "games/table_view.h"

#include <wx/gdicmn.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxFont;

namespace sonvela::ui {

/// A font of the canvas: pixel height in DIP, weight, and the serif face. Drawings sized in their
/// own units (card indices, board captions) give the height in pixels instead.
struct TableFontSpec {
    int sizeDip = 12;
    bool bold = false;
    bool serif = false;
    int pixelHeight = 0; ///< above 0: this height in pixels, not sizeDip
    bool operator==(const TableFontSpec&) const = default;
};

/// A font of that many pixels.
inline TableFontSpec pixelFont(int pixels, bool bold, bool serif = false) {
    return TableFontSpec{0, bold, serif, pixels};
}

/// What layout needs of a window: its DIP scale and text measuring in its fonts (UTF-8 texts).
/// `scale` is the factor `fromDip` applies; painting uses the same one, so what is drawn fills the
/// rectangles that layout and hit tests use.
struct TableMeasure {
    double scale = 1.0;
    std::function<int(int dip)> fromDip;
    std::function<int(int px)> toDip;
    std::function<int(const std::string& text, const TableFontSpec& font)> textWidth;
    /// The height of "Ag" in the font.
    std::function<int(const TableFontSpec& font)> textHeight;
    /// The font so described, when the measure keeps the fonts it made; tableFont asks it first.
    std::function<wxFont(const TableFontSpec& font)> font;
};

/// The shape class of a piece on a zone canvas.
enum class PieceShape : std::int32_t {
    CardFace = 0,
    CardBack = 1,
    PieceBack = 2,
    TextCard = 3,
    Die = 4,
    Tile = 5,
    Chip = 6,
    Plate = 7,
    BoardPiece = 8,
};

/// lround(basis * factor) clamped to [lo, hi].
int scaled(double factor, int lo, int hi, int basis);
/// Card width in DIP for the zone size at a scale width in DIP.
int cardWidth(games::ZoneSize size, int scaleWidth);
int textCardWidth(games::ZoneSize size, int scaleWidth);
int dieSize(games::ZoneSize size, int scaleWidth);
int chipSize(int scaleWidth);

/// Cuts the text at spaces into lines no wider than maxWidth; a long word keeps a line of its own.
/// Always at least one line.
std::vector<std::string> wrapText(const TableMeasure& measure, const std::string& text,
                                  const TableFontSpec& font, int maxWidth);

/// True when the piece's face is one line of fewer than four characters.
bool hasShortFace(const games::Piece& piece);
PieceShape pieceShape(const games::Piece& piece, const games::ZoneLayout& layout);
/// The text shown under a piece in spread and pile slots.
std::optional<std::string> pieceCaption(const games::Piece& piece);
/// The size in pixels a piece needs in a zone of the layout, at the scale width and content width.
wxSize measurePiece(const TableMeasure& measure, const games::Piece& piece, const games::ZoneLayout& layout,
                    int scaleWidth, int contentW);

} // namespace sonvela::ui
