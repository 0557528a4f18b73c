#pragma once
// The "Blocked people" page of the settings dialog: the people the member blocked, 50 at a time,
// and unblocking the selected one.

class wxWindow;

namespace kit {
class ViewPanel;
}
namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

struct SettingsSeams;

/// Makes the page on the notebook; it starts its first load in its initUi.
kit::ViewPanel* makeBlockedPage(wxWindow* parent, app::AppContext& context, const SettingsSeams& seams);

} // namespace sonvela::ui
