#pragma once
// Whether the member is working in the program: the active window of the desktop is `frame` or a
// window of the program that belongs to it (a dialog, the compose window, one of GTK's own message
// boxes). The window's activeness counts, not the focused control: while a screen swaps the control
// that held the focus, no control of the program has it, and the member has gone nowhere.

class wxWindow;

namespace kit {

/// True when a control whose parents lead to `frame` has the keyboard focus; with no control of the
/// program focused, when the active window is `frame` or one whose owners (wx parents, or the window
/// it is kept above) lead to it.
bool programInFront(const wxWindow* frame);

} // namespace kit
