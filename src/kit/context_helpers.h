#pragma once
// What nearly every screen asks of the context: is the member signed in, and say this.

#include <functional>
#include <string>

class wxStaticText;
class wxString;
class wxTextCtrl;
class wxWindow;

namespace sonvela::a11y {
class Announcer;
}
namespace sonvela::app {
struct AppContext;
}

namespace kit {

/// The member counts as signed in only in the signed-in state.
bool signedIn(const sonvela::app::AppContext& context);
/// Speaks through the context's announcer; `mode` is an a11y speech mode (queue or interrupt).
void speak(sonvela::app::AppContext& context, const std::string& text, int mode);
/// Shows a failure or an empty result in a status line (ViewPanel::addStatus), as plain text. While the
/// line's screen is showing it is also spoken in `mode`: a failure (`a11y::kInterrupt`) every time, an
/// empty result (queued) only when it differs from the text shown; one that comes while the screen
/// is hidden waits in the line, where a screen reader finds it by its status role.
void reportStatus(sonvela::app::AppContext& context, wxStaticText* status, const wxString& text, int mode);
/// The same for a read-only box that shows a page's state in place of its content (a summary, a
/// transcript): its text is replaced, and spoken by the same rule while the box is showing.
void reportStatus(sonvela::app::AppContext& context, wxTextCtrl* box, const wxString& text, int mode);
/// Speaks the text only while `window` is showing: news about a screen the member is on.
void sayIfShowing(sonvela::app::AppContext& context, wxWindow* window, const std::string& text, int mode);
/// Says what the member's change of `control` did (a box checked, a row turned off), unless a screen
/// reader runs while the control has the focus: the reader then says that change itself, from the
/// control. Results the control does not show (a failure, a count) go through speak instead.
void sayOwnChange(sonvela::app::AppContext& context, wxWindow* control, const std::string& text, int mode);
/// The same rule for code that holds only the announcer.
bool readerSaysOwnChange(const sonvela::a11y::Announcer& announcer, const wxWindow* control);
/// Runs `change` and says the text it returns, unless a screen reader runs and reads the change from
/// the focused control itself: one whose accessible name the change turned (a Play button that now
/// says Pause). A focused control that shows nothing of it (a page's text, a slider) leaves the
/// saying to the program. An empty text says nothing.
void changeAndSay(sonvela::a11y::Announcer& announcer, const std::function<std::string()>& change, int mode);
/// Gives `control` the focus. True when a screen reader runs and the focus came to the control just
/// now, with `text` in what the control presents as it arrives (its name, description or value): the
/// reader says `text` there, so the program saying it too would say it twice. False when the control
/// had the focus already (the reader tells nothing new) or cannot take it.
bool focusPresents(const sonvela::a11y::Announcer& announcer, wxWindow* control, const std::string& text);
/// Gives `control` (may be null) the focus and says `text`, unless the control presents it as the
/// focus arrives (focusPresents): a refusal that sends the member to its field, the field carrying it.
/// With the focus on the control already, a running reader reads a new description carrying `text`.
void focusAndSay(sonvela::app::AppContext& context, wxWindow* control, const std::string& text, int mode);

} // namespace kit
