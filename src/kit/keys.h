#pragma once
// The help and refresh keys, and accelerator texts such as ctrl+shift+n in the toolkit's form.

#include <wx/string.h>

#include <optional>
#include <string_view>

class wxKeyEvent;

namespace kit {

struct AcceleratorSpec {
    int flags = 0;   ///< wxACCEL_CTRL, wxACCEL_ALT, wxACCEL_SHIFT
    int keyCode = 0; ///< a character code or a WXK_ code
};

/// F1 with no modifier.
bool isHelpKey(const wxKeyEvent& event);
/// The refresh key's name, as the sentences that offer a refresh say it.
inline constexpr const char* kRefreshKeyName = "F5";
/// F5 with no modifier.
bool isRefreshKey(const wxKeyEvent& event);
/// The keys that open the context menu of what has the focus: Shift+F10, and the Applications
/// (Menu) key alone. A native list on GTK turns neither into a context-menu event by itself.
bool isContextMenuKey(const wxKeyEvent& event);
/// Parses "ctrl+shift+x", "f5", "alt+enter", "ctrl++"; empty when the text does not parse.
std::optional<AcceleratorSpec> parseAccelerator(std::string_view text);
/// The key part of an accelerator, already lower-cased.
std::optional<int> parseAcceleratorKey(std::string_view token);
/// The toolkit's display form, such as Ctrl+Shift+N.
wxString acceleratorLabel(const AcceleratorSpec& spec);

} // namespace kit
