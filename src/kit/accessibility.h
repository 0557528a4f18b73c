#pragma once
// What a screen reader is told about a control beyond its label: a description, or a name with a
// live value. On GTK these go to the control's ATK object.

#include <wx/string.h>

#include <functional>

class wxWindow;

namespace kit {

/// Makes `name` what a screen reader calls the control.
void setAccessibleName(wxWindow* control, const wxString& name);
/// Gives the control an accessible description; its label stays its name. Replaces a live value.
void setAccessibleDescription(wxWindow* control, const wxString& description);
/// Names the control and gives it a live value, read again on every notifyValueChanged.
void setAccessibleValue(wxWindow* control, const wxString& name, std::function<wxString()> value);
/// Tells assistive technology that the control's value changed, so it reads it again.
void notifyValueChanged(wxWindow* control);
/// A drawn status line: named, with the status-bar role, its texts read from `value` as a live value.
void setAccessibleStatusLine(wxWindow* control, const wxString& name, std::function<wxString()> value);

} // namespace kit
