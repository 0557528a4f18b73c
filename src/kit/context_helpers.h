#pragma once
// What nearly every screen asks of the context: is the member signed in, and say this.

#include <string>

class wxStaticText;
class wxString;

namespace sonvela::app {
struct AppContext;
}

namespace kit {

/// The member counts as signed in only in the signed-in state.
bool signedIn(const sonvela::app::AppContext& context);
/// Speaks through the context's announcer; `mode` is an a11y speech mode (queue or interrupt).
void speak(sonvela::app::AppContext& context, const std::string& text, int mode);
/// Shows a failure or an empty result in a status line (ViewPanel::addStatus). A text that differs
/// from the one shown is also spoken, in `mode`, while the line's screen is showing; one that comes
/// while it is hidden waits in the line, where a screen reader finds it by its status role.
void reportStatus(sonvela::app::AppContext& context, wxStaticText* status, const wxString& text, int mode);

} // namespace kit
