#pragma once
// The "Shortcuts" page of the settings dialog: the global hotkeys, each turned on or off, given another
// key or its default back, and every menu command that has a key, read from the main window's menus.

class wxMenuBar;
class wxWindow;

namespace kit {
class ViewPanel;
}

namespace sonvela::app {

struct AppContext;

/// Makes the page on the notebook; `menus` is the main window's menu bar (may be null).
kit::ViewPanel* makeShortcutsPage(wxWindow* parent, AppContext& context, wxMenuBar* menus);

} // namespace sonvela::app
