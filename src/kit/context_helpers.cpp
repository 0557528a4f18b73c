#include "kit/context_helpers.h"

#include "a11y/accessible_object.h"
#include "a11y/announcer.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/field_text.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace kit {

bool signedIn(const sonvela::app::AppContext& context) {
    return context.auth->state() == sonvela::auth::AuthState::SignedIn;
}

void speak(sonvela::app::AppContext& context, const std::string& text, int mode) {
    context.announcer->speak(text, mode);
}

} // namespace kit

namespace kit {

namespace {

// A failure interrupts, and one that comes again (F5 on what still fails) is news again; an empty
// result is only news when it changed, so reloads of an empty list stay quiet.
bool worthSaying(bool changed, int mode) {
    return changed || mode == sonvela::a11y::kInterrupt;
}

// True when the focus is on the control or inside it (a combo box's own entry).
bool holdsFocus(const wxWindow* control) {
    for (const wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent()) {
        if (focus == control)
            return true;
        if (focus->IsTopLevel())
            break;
    }
    return false;
}

// What a screen reader says of a control as the focus reaches it, besides its role and state.
bool presents(wxWindow* control, const std::string& text) {
    auto holds = [&text](const std::string& said) { return said.find(text) != std::string::npos; };
    if (holds(sonvela::a11y::accessibleName(control)) || holds(sonvela::a11y::accessibleDescription(control)))
        return true;
    const auto* entry = dynamic_cast<const wxTextEntry*>(control);
    return entry && holds(entry->GetValue().utf8_string());
}

} // namespace

void reportStatus(sonvela::app::AppContext& context, wxStaticText* status, const wxString& text, int mode) {
    if (!status)
        return;
    // Texts come from the service and members ("R&B night"): shown as they are, never as mnemonics.
    const bool changed = status->GetLabelText() != text;
    if (changed)
        status->SetLabelText(text);
    if (worthSaying(changed, mode))
        sayIfShowing(context, status, text.utf8_string(), mode);
}

void reportStatus(sonvela::app::AppContext& context, wxTextCtrl* box, const wxString& text, int mode) {
    if (!box)
        return;
    const bool changed = box->GetValue() != text;
    kit::replaceFieldText(*box, text);
    if (worthSaying(changed, mode))
        sayIfShowing(context, box, text.utf8_string(), mode);
}

void sayIfShowing(sonvela::app::AppContext& context, wxWindow* window, const std::string& text, int mode) {
    if (sonvela::a11y::isShowing(window))
        context.announcer->speak(text, mode);
}

bool readerSaysOwnChange(const sonvela::a11y::Announcer& announcer, const wxWindow* control) {
    return control && announcer.screenReaderRunning() && holdsFocus(control);
}

void changeAndSay(sonvela::a11y::Announcer& announcer, const std::function<std::string()>& change, int mode) {
    wxWeakRef<wxWindow> focus = wxWindow::FindFocus();
    const std::string before = focus ? sonvela::a11y::accessibleName(focus) : std::string();
    const std::string text = change();
    // GTK tells the reader of a focused control's new name itself; a control the change destroyed or
    // took the focus from tells it nothing.
    const bool turned =
        focus && wxWindow::FindFocus() == focus.get() && sonvela::a11y::accessibleName(focus) != before;
    if (!text.empty() && !(turned && announcer.screenReaderRunning()))
        announcer.speak(text, mode);
}

void sayOwnChange(sonvela::app::AppContext& context, wxWindow* control, const std::string& text, int mode) {
    if (!readerSaysOwnChange(*context.announcer, control))
        context.announcer->speak(text, mode);
}

bool focusPresents(const sonvela::a11y::Announcer& announcer, wxWindow* control, const std::string& text) {
    if (!control)
        return false;
    const bool hadIt = holdsFocus(control);
    control->SetFocus();
    // wx reports a focus it asked for at once, even where GTK refused it.
    const bool arrived = !hadIt && control->IsShownOnScreen() && control->IsEnabled() && holdsFocus(control);
    return arrived && !text.empty() && announcer.screenReaderRunning() && presents(control, text);
}

void focusAndSay(sonvela::app::AppContext& context, wxWindow* control, const std::string& text, int mode) {
    if (!context.announcer) {
        if (control)
            control->SetFocus();
        return;
    }
    const bool hadIt = control && holdsFocus(control);
    if (focusPresents(*context.announcer, control, text))
        return;
    // With the focus on it already, a running reader reads the control's new description as it
    // changes (a refusal shown on its field), so saying it too would say it twice.
    if (hadIt && !text.empty() && context.announcer->screenReaderRunning() &&
        sonvela::a11y::accessibleDescription(control).find(text) != std::string::npos)
        return;
    context.announcer->speak(text, mode);
}

} // namespace kit
