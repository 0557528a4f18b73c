#include "kit/accessibility.h"

#include "a11y/accessible_object.h"

#include <wx/window.h>

#include <map>

namespace kit {

namespace {

// ATK offers no per-query hook for a value text, so the live value is kept here and written into the
// control's accessible description whenever it is set or announced as changed.
std::map<wxWindow*, std::function<wxString()>>& liveValues() {
    static std::map<wxWindow*, std::function<wxString()>> values;
    return values;
}

void forgetOnDestroy(wxWindow* control) {
    control->Bind(wxEVT_DESTROY, [control](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == control)
            liveValues().erase(control);
        event.Skip();
    });
}

} // namespace

void setAccessibleName(wxWindow* control, const wxString& name) {
    sonvela::a11y::setAccessibleName(control, name.utf8_string());
}

void setAccessibleDescription(wxWindow* control, const wxString& description) {
    if (!control)
        return;
    liveValues().erase(control);
    sonvela::a11y::setAccessibleDescription(control, description.utf8_string());
}

void setAccessibleValue(wxWindow* control, const wxString& name, std::function<wxString()> value) {
    if (!control)
        return;
    setAccessibleName(control, name);
    const bool known = liveValues().count(control) > 0;
    liveValues()[control] = std::move(value);
    if (!known)
        forgetOnDestroy(control);
    notifyValueChanged(control);
}

void notifyValueChanged(wxWindow* control) {
    if (!control)
        return;
    auto it = liveValues().find(control);
    if (it != liveValues().end() && it->second) {
        sonvela::a11y::setAccessibleDescription(control, it->second().utf8_string());
    }
    sonvela::a11y::notifyAccessibleValueChanged(control);
}

void setAccessibleStatusLine(wxWindow* control, const wxString& name, std::function<wxString()> value) {
    if (!control)
        return;
    sonvela::a11y::markAsStatusBar(control);
    setAccessibleValue(control, name, std::move(value));
}

} // namespace kit
