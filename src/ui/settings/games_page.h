#pragma once
// The "Games" page of the settings dialog: whether game sounds play and how loud, with a short
// preview of every change.

class wxWindow;

namespace kit {
class ViewPanel;
}
namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Makes the page on the notebook.
kit::ViewPanel* makeGamesPage(wxWindow* parent, app::AppContext& context);

} // namespace sonvela::ui
