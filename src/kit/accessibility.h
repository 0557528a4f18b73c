#pragma once
// What a screen reader is told about a control beyond its label: a description, or a name with a
// live value. On GTK these go to the control's ATK object.

#include <wx/string.h>

#include <functional>

class wxStaticText;
class wxWindow;

namespace kit {

/// Makes `name` what a screen reader calls the control.
void setAccessibleName(wxWindow* control, const wxString& name);
/// Gives the control an accessible description; its label stays its name. Replaces a live value.
void setAccessibleDescription(wxWindow* control, const wxString& description);
/// Names the control and gives it a live value, read again on every notifyValueChanged. A slider
/// reads it as its value (setValueText), so it is also right whenever its position changes.
void setAccessibleValue(wxWindow* control, const wxString& name, std::function<wxString()> value);
/// What a screen reader reads as a slider's value in place of the bare number: the text the slider
/// stands for ("0:37 of 1:34", "10 seconds", "100 %"), asked again at every read. Its name stays.
/// An empty function gives the number back.
void setValueText(wxWindow* slider, std::function<wxString()> text);
/// Tells assistive technology that the control's value changed, so it reads it again.
void notifyValueChanged(wxWindow* control);
/// Names a control after the caption placed before it and ties the two together for assistive
/// technology (the control is labelled by the caption, the caption labels the control): at once,
/// again once the toolkit has realised the control, and after every change of the caption's text.
/// While the caption is empty the control keeps the name it has.
void nameAfterCaption(wxWindow* control, wxStaticText* caption);
/// For a toolkit dialog that puts a message above its one field or list (a text entry, a single
/// choice): names the field after the message, which GTK does not do either.
void nameAfterMessage(wxWindow* dialog);
/// What a caption names its control: its text without mnemonics, on one line.
wxString captionName(const wxStaticText* caption);
/// A text that captions no control (a hint, a status, a time). wxGTK otherwise makes each text the
/// mnemonic label of the next control that takes the focus, which GTK reports as that control's label.
wxStaticText* newPlainText(wxWindow* parent, const wxString& text, long style = 0);
/// A caption for nameAfterCaption: its Alt+letter ("&Title") goes to the control it is tied to. wxGTK
/// would otherwise tie it, whenever it puts the tab order right, to the next widget that takes the
/// focus, which for a list is the frame around it and not the list.
wxStaticText* newCaption(wxWindow* parent, const wxString& label);
/// Gives a text the status role, which screen readers look for when asked to read the status.
void markAsStatus(wxWindow* text);
/// A drawn status line: named, with the status-bar role, its texts read from `value` as a live value.
void setAccessibleStatusLine(wxWindow* control, const wxString& name, std::function<wxString()> value);

} // namespace kit
