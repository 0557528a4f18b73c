#pragma once
// Context and option menu items bound straight to callbacks, clipboard copy, and the high-contrast test.

#include <wx/string.h>

#include <functional>

class wxMenu;
class wxMenuItem;
class wxWindow;

namespace kit {

/// Appends a normal item with an automatic id; the callback is bound on `owner`, or on the menu itself
/// when there is no owner.
wxMenuItem* appendMenuItem(wxMenu& menu, const wxString& label, std::function<void()> callback,
                           wxWindow* owner = nullptr);
/// Puts the text on the clipboard; false when the clipboard cannot be opened or did not take it.
bool copyToClipboard(const wxString& text);
/// True when the desktop runs a high-contrast theme; pictures and muted text then keep system colours.
bool isHighContrast();

} // namespace kit
