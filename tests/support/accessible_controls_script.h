#pragma once
// The reader that prints a running program's controls as a screen reader meets them, one JSON object
// a line, kept as text so no test needs to know where the sources lie.

namespace sonvela::test {

/// A Python program for `python3 -c`, with the application's name and, optionally, a top-level
/// window's name as its arguments. Only showing nodes are walked, inside that window (every window of
/// the program without one). Each control carries its window, role, name, description, the text of
/// its value (a combo box's chosen item, a slider's or spin button's number), what labels it (its
/// labelled-by relation), the label just before it among its siblings, whether it can take the focus
/// and the path of roles and names that leads to it. Titled groups come as named panels; the rows of
/// lists and tables are not walked. Needs an AT-SPI bus (with-a11y-bus) and Debian's python3-pyatspi.
extern const char* const kAccessibleControlsScript;

} // namespace sonvela::test
