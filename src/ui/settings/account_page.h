#pragma once
// The first page of the settings dialog: the service's settings for the member, the two privacy
// fields of the profile, and the account's e-mail address and actions.

class wxWindow;

namespace kit {
class ViewPanel;
}
namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

struct SettingsSeams;

/// Makes the Account page on the notebook; it starts loading in its initUi.
kit::ViewPanel* makeAccountPage(wxWindow* parent, app::AppContext& context, const SettingsSeams& seams);

} // namespace sonvela::ui
