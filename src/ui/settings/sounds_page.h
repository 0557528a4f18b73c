#pragma once
// The "Sounds" page of the settings dialog: the interface sounds switched on or off, played, and one
// volume for all of them.

class wxWindow;

namespace kit {
class ViewPanel;
}
namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Makes the page on the notebook.
kit::ViewPanel* makeSoundsPage(wxWindow* parent, app::AppContext& context);

} // namespace sonvela::ui
