#pragma once
// Context and option menu items bound straight to callbacks, clipboard copy, and the high-contrast test.

#include <wx/string.h>

#include <functional>

class wxKeyEvent;
class wxMenu;
class wxMenuItem;
class wxWindow;

namespace kit {

/// Appends a normal item with an automatic id; the callback is bound on `owner`, or on the menu itself
/// when there is no owner.
wxMenuItem* appendMenuItem(wxMenu& menu, const wxString& label, std::function<void()> callback,
                           wxWindow* owner = nullptr);
/// Shows the menu just below the control (a button) that opened it, whether it was pressed from the
/// keyboard or clicked: where the eye, a magnifier and the focus already are, never at the pointer.
void popupBelow(wxWindow& control, wxMenu& menu);
/// Runs the enabled command of the window's menu bar whose shortcut is this key, as choosing it would;
/// false when no item of the top-level window's menu bar has that shortcut.
bool runMenuShortcut(wxWindow* window, const wxKeyEvent& event);
/// Puts the text on the clipboard; false when the clipboard cannot be opened or did not take it.
bool copyToClipboard(const wxString& text);
/// True when the desktop runs a high-contrast theme; pictures and muted text then keep system colours.
bool isHighContrast();

} // namespace kit
