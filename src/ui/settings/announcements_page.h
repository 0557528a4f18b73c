#pragma once
// The "Announcements" page of the settings dialog: the speech output of spoken announcements, and
// desktop notifications while the window is in the background.

class wxWindow;

namespace kit {
class ViewPanel;
}
namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Makes the page on the notebook.
kit::ViewPanel* makeAnnouncementsPage(wxWindow* parent, app::AppContext& context);

} // namespace sonvela::ui
