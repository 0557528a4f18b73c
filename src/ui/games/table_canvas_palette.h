#pragma once
// The table canvas's colours: light values, dark values for a dark theme, and two high-contrast
// columns for a light or a dark system. One palette serves the process; a system colour change
// builds it again.

#include <wx/colour.h>

#include <array>
#include <cstddef>

namespace sonvela::ui {

/// The named colours of the table, in their fixed order.
enum class TableColour : std::size_t {
    feltEdge,
    feltCentre,
    feltCaption,
    feltNote,
    boardSurface,
    boardCaption,
    cellEven,
    cellOdd,
    cellText,
    waterEdge,
    waterCentre,
    waterCaption,
    waterCellEven,
    waterCellOdd,
    waterCellText,
    cardFace,
    cardEdge,
    ink,
    inkSoft,
    redSuit,
    backField,
    backLattice,
    chipFace,
    chipText,
    toneFillGood,
    toneFillBad,
    toneFillSpecial,
    toneFillNeutral,
    toneTextGood,
    toneTextBad,
    toneTextSpecial,
    toneTextNeutral,
    toneAccentGood,
    toneAccentBad,
    toneAccentSpecial,
    toneAccentNeutral,
    ladderRail,
    ladderRung,
    snakeBody,
    snakeSpots,
    linkArrow,
    seat0,
    seat1,
    seat2,
    seat3,
    seat4,
    seat5,
    seat6,
    seat7,
    seatInk0,
    seatInk1,
    seatInk2,
    seatInk3,
    seatInk4,
    seatInk5,
    seatInk6,
    seatInk7,
    tokenRing,
    plateFill,
    plateText,
    plateBorder,
    plainSurface,
    mutedText,
    accent,
    accentFill,
    accentText,
    refusal,
    Count
};

/// The colours of one appearance and the widths that go with it.
struct TablePalette {
    std::array<wxColour, static_cast<std::size_t>(TableColour::Count)> colours;
    double borderWidth = 1.0;
    double dimOpacity = 0.62;
    bool highContrast = false;

    const wxColour& operator[](TableColour slot) const { return colours[static_cast<std::size_t>(slot)]; }

    /// For a given appearance (tests).
    static TablePalette make(bool dark, bool highContrast);
    /// For the system's appearance now: the theme's darkness and the desktop's high contrast.
    static TablePalette make();
};

/// The process's palette, built on first use.
TablePalette& tablePalette();
/// The colour of a refusal notice; invalid (keep the system's text colour) in high contrast.
wxColour refusalColour();
/// Black veiling an unavailable piece: alpha lround((1 - dimOpacity) * 255).
wxColour veilColour(const TablePalette& palette);

} // namespace sonvela::ui
