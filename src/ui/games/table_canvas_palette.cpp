/*
 * Keeps the table's colours as one constant grid, a row per TableColour and a column per
 * appearance, and copies the fitting column into a TablePalette. The system's settings or explicit
 * flags pick the column, and high contrast also changes the border width and dimming. tablePalette
 * holds the shared instance, which refusalColour reads, while veilColour works from whichever
 * palette it is given. Painting code finds some slots by arithmetic, so the order of the rows
 * matters as much as their number.
 */
#include "ui/games/table_canvas_palette.h"

#include "kit/menus.h"

#include <wx/settings.h>

#include <cmath>
#include <cstdint>

namespace sonvela::ui {
namespace {

// One row of the grid, each value written as 0xRRGGBB without alpha.
struct Variants {
    std::uint32_t light;
    std::uint32_t dark;
    std::uint32_t highLight;
    std::uint32_t highDark;
};

// Light, dark, high contrast on a light system, high contrast on a dark system.
constexpr Variants kColours[] = {
    {0x1C603C, 0x133D28, 0x0B3A20, 0x062414}, // feltEdge
    {0x246F47, 0x1A4D33, 0x0B3A20, 0x062414}, // feltCentre
    {0xF4FBF6, 0xE8F5EC, 0xFFFFFF, 0xFFFFFF}, // feltCaption
    {0xD3EADB, 0xB9D9C4, 0xFFFFFF, 0xFFFFFF}, // feltNote
    {0xE9D9B4, 0x262015, 0xFFFFFF, 0x000000}, // boardSurface
    {0x3B2A10, 0xF2E6C9, 0x000000, 0xFFFFFF}, // boardCaption
    {0xFBF4E2, 0x3A3122, 0xFFFFFF, 0x000000}, // cellEven
    {0xEFDFB8, 0x302819, 0xF0F0F0, 0x141414}, // cellOdd
    {0x4A3512, 0xF2E6C9, 0x000000, 0xFFFFFF}, // cellText
    {0x2A5F8A, 0x0D2638, 0x0A2A44, 0x031525}, // waterEdge
    {0x33709F, 0x123149, 0x0A2A44, 0x031525}, // waterCentre
    {0xF0F8FF, 0xE0F2FE, 0xFFFFFF, 0xFFFFFF}, // waterCaption
    {0xDCF0FB, 0x1B3D58, 0xFFFFFF, 0x000000}, // waterCellEven
    {0xC8E6F6, 0x17344C, 0xEEF6FC, 0x0A1A28}, // waterCellOdd
    {0x0C2D48, 0xE0F2FE, 0x000000, 0xFFFFFF}, // waterCellText
    {0xFFFFFF, 0xEBE7DF, 0xFFFFFF, 0xFFFFFF}, // cardFace
    {0xD6D3D1, 0xA8A29E, 0x000000, 0x000000}, // cardEdge
    {0x1C1917, 0x1C1917, 0x000000, 0x000000}, // ink
    {0x57534E, 0x57534E, 0x1A1A1A, 0x1A1A1A}, // inkSoft
    {0xB3121F, 0xB3121F, 0xA8101C, 0xA8101C}, // redSuit
    {0x3B27B0, 0x3B27B0, 0x3B27B0, 0x3B27B0}, // backField
    {0x6D5CE0, 0x6D5CE0, 0x6D5CE0, 0x6D5CE0}, // backLattice
    {0xF3E2BF, 0xF3E2BF, 0xFFFFFF, 0xFFFFFF}, // chipFace
    {0x2B1D08, 0x2B1D08, 0x000000, 0x000000}, // chipText
    {0xDCFCE7, 0x14532D, 0xDCFCE7, 0x14532D}, // toneFillGood
    {0xFEE2E2, 0x7F1D1D, 0xFEE2E2, 0x7F1D1D}, // toneFillBad
    {0xFEF3C7, 0x713F12, 0xFEF3C7, 0x713F12}, // toneFillSpecial
    {0xDBEAFE, 0x1E3A8A, 0xDBEAFE, 0x1E3A8A}, // toneFillNeutral
    {0x14532D, 0xDCFCE7, 0x14532D, 0xDCFCE7}, // toneTextGood
    {0x7F1D1D, 0xFEE2E2, 0x7F1D1D, 0xFEE2E2}, // toneTextBad
    {0x713F12, 0xFEF3C7, 0x713F12, 0xFEF3C7}, // toneTextSpecial
    {0x1E3A8A, 0xDBEAFE, 0x1E3A8A, 0xDBEAFE}, // toneTextNeutral
    {0x15803D, 0x15803D, 0x15803D, 0x15803D}, // toneAccentGood
    {0xB91C1C, 0xB91C1C, 0xB91C1C, 0xB91C1C}, // toneAccentBad
    {0xB45309, 0xB45309, 0xB45309, 0xB45309}, // toneAccentSpecial
    {0x1D4ED8, 0x1D4ED8, 0x1D4ED8, 0x1D4ED8}, // toneAccentNeutral
    {0x8A5A2B, 0xC8965F, 0x8A5A2B, 0xC8965F}, // ladderRail
    {0xA8733E, 0xDCAE78, 0xA8733E, 0xDCAE78}, // ladderRung
    {0x2E7D32, 0x66BB6A, 0x2E7D32, 0x66BB6A}, // snakeBody
    {0xA5D6A7, 0x1B5E20, 0xA5D6A7, 0x1B5E20}, // snakeSpots
    {0x4A3512, 0xF2E6C9, 0x4A3512, 0xFFFFFF}, // linkArrow
    {0x0072B2, 0x0072B2, 0x00598B, 0x00598B}, // seat0
    {0xB34700, 0xB34700, 0x933B00, 0x933B00}, // seat1
    {0x007A59, 0x007A59, 0x00634A, 0x00634A}, // seat2
    {0xCC79A7, 0xCC79A7, 0xD282B0, 0xD282B0}, // seat3
    {0xE69F00, 0xE69F00, 0xE69F00, 0xE69F00}, // seat4
    {0x56B4E9, 0x56B4E9, 0x56B4E9, 0x56B4E9}, // seat5
    {0xF0E442, 0xF0E442, 0xF0E442, 0xF0E442}, // seat6
    {0x5F6672, 0x5F6672, 0x4E545E, 0x4E545E}, // seat7
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, // seatInk0
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, // seatInk1
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, // seatInk2
    {0x000000, 0x000000, 0x000000, 0x000000}, // seatInk3
    {0x000000, 0x000000, 0x000000, 0x000000}, // seatInk4
    {0x000000, 0x000000, 0x000000, 0x000000}, // seatInk5
    {0x000000, 0x000000, 0x000000, 0x000000}, // seatInk6
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, // seatInk7
    {0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF}, // tokenRing
    {0xFFFFFF, 0x1E293B, 0xFFFFFF, 0x1E293B}, // plateFill
    {0x0F172A, 0xF1F5F9, 0x0F172A, 0xF1F5F9}, // plateText
    {0xE2E8F0, 0x334155, 0x000000, 0xFFFFFF}, // plateBorder
    {0xF1F5F9, 0x1B2230, 0xF1F5F9, 0x1B2230}, // plainSurface
    {0x64748B, 0x94A3B8, 0x64748B, 0x94A3B8}, // mutedText
    {0x4F46E5, 0x818CF8, 0x4F46E5, 0x818CF8}, // accent
    {0xEEF2FF, 0x312E81, 0xEEF2FF, 0x312E81}, // accentFill
    {0x3730A3, 0xE0E7FF, 0x3730A3, 0xE0E7FF}, // accentText
    {0xDC2626, 0xF87171, 0xDC2626, 0xF87171}, // refusal
};
// Catches a missing or surplus row at compile time, but not two rows in the wrong order: the names
// beside the rows are plain comments. A new colour must go in at the same place here and in
// TableColour, without splitting the tone or seat groups, whose slots are reached by counting from
// the first.
static_assert(std::size(kColours) == static_cast<std::size_t>(TableColour::Count));

// Takes the bytes from the top down: 0x1C603C becomes red 28, green 96, blue 60.
wxColour fromRgb(std::uint32_t rgb) {
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

// Fills every slot, so no colour in the result is left invalid. Nothing is read from the system,
// which makes the result depend on the two flags alone.
TablePalette TablePalette::make(bool dark, bool highContrast) {
    TablePalette palette;
    for (std::size_t i = 0; i < std::size(kColours); ++i) {
        const auto& v = kColours[i];
        // High contrast is decided first and darkness then picks within the pair, so a dark system
        // in high contrast takes `highDark`, not `dark`.
        const std::uint32_t rgb =
            highContrast ? (dark ? v.highDark : v.highLight) : (dark ? v.dark : v.light);
        palette.colours[i] = fromRgb(rgb);
    }
    // Outside high contrast the defaults in TablePalette stand: border 1.0 and dimming 0.62.
    if (highContrast) {
        palette.borderWidth = 2.0;
        palette.dimOpacity = 0.78;
        palette.highContrast = true;
    }
    return palette;
}

TablePalette TablePalette::make() {
    // Both settings are read at the moment of the call; the palette returned does not follow later
    // changes.
    return make(wxSystemSettings::GetAppearance().IsDark(), kit::isHighContrast());
}

// Built once, on the first call, and handed out as a modifiable reference. Assigning a new palette
// through it updates the same object, so references held elsewhere stay valid and see the new
// colours.
TablePalette& tablePalette() {
    static TablePalette palette = TablePalette::make();
    return palette;
}

wxColour refusalColour() {
    const auto& palette = tablePalette();
    // A default wxColour reports IsOk() as false, which is how the high-contrast case can be
    // recognised. The two high-contrast values in the refusal row are therefore not returned here.
    return palette.highContrast ? wxColour() : palette[TableColour::refusal];
}

wxColour veilColour(const TablePalette& palette) {
    // A higher `dimOpacity` means a thinner veil: 0.62 gives 0.38 * 255 = 96.9, so alpha 97, and
    // the 0.78 of high contrast gives 56, which keeps unavailable pieces easier to read.
    const auto alpha = static_cast<unsigned char>(std::lround((1.0 - palette.dimOpacity) * 255.0));
    return wxColour(0, 0, 0, alpha);
}

} // namespace sonvela::ui
