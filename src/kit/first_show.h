#pragma once
// The first show of a top-level window, laid out at its own size from the start, and a window
// centred on its parent as the screen shows them.

class wxTopLevelWindow;

namespace kit {

/// Shows the window for the first time. Under a window manager that tells the sizes of its frames,
/// wx holds the first show back until the manager has told them, and meanwhile leaves the window's
/// allocation at 2 by 1 pixels; GTK then lays the window out at that size as it finally shows it,
/// and a menu bar, whose items cannot fit into 2 pixels, logs a critical. The window is given its
/// own size first, which it has a moment later anyway.
void showFirstTime(wxTopLevelWindow* window);

/// Centres the window on its parent now: their frames as the screen shows them when both are
/// mapped, else where wx places them.
void centreOnParent(wxTopLevelWindow& window);

/// Centres the window on its parent as the screen shows them, once the window is mapped (and
/// again once the parent is, if it maps later): the frames as the window manager drew them, not
/// where wx last guessed them, which before the manager has told its frame sizes and placed the
/// parent can be the screen's corner.
void centreOnParentWhenMapped(wxTopLevelWindow& window);

} // namespace kit
