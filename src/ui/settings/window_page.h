#pragma once
// The "Window" page of the settings dialog: what closing the main window does.

class wxWindow;

namespace kit {
class ViewPanel;
}

namespace sonvela::ui {

/// Makes the page on the notebook.
kit::ViewPanel* makeWindowPage(wxWindow* parent);

} // namespace sonvela::ui
