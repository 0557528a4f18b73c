#pragma once
// The global hotkeys' fixed tables and the text forms of a binding: the stored form
// ("ctrl+alt+shift+r") and the shown form ("Ctrl+Alt+Shift+R"). No windows here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::app {

/// The actions that have a system-wide key; the enumerator names are also the configuration keys.
enum class GlobalAction : std::int32_t {
    ShowHide = 0,
    PlayPause = 1,
    Next = 2,
    Previous = 3,
    HangoutMute = 4,
    HangoutVolumeUp = 5,
    HangoutVolumeDown = 6,
    ReadLast = 7,
};

/// One row of the action table; its position equals the action's value.
struct HotkeyDefinition {
    GlobalAction action;
    const char* configKey;
    const char* label;
    const char* defaultKeys; ///< stored form
    bool defaultOn;
};

/// Modifier bits of a binding: the toolkit's wxMOD_ALT, wxMOD_CONTROL, wxMOD_SHIFT and wxMOD_WIN.
inline constexpr std::int32_t kHotkeyAlt = 1;
inline constexpr std::int32_t kHotkeyCtrl = 2;
inline constexpr std::int32_t kHotkeyShift = 4;
inline constexpr std::int32_t kHotkeyWin = 8;

/// Modifier keys plus one key, as a toolkit key code.
struct HotkeyBinding {
    std::int32_t modifiers = 0;
    std::int32_t keyCode = 0;
    bool operator==(const HotkeyBinding&) const = default;
};

/// One key a hotkey may use.
struct KeyName {
    std::int32_t keyCode; ///< the toolkit's key code
    const char* name;     ///< stored form, lower case
    const char* label;    ///< shown form
};

/// The eight actions in value order.
const std::vector<HotkeyDefinition>& hotkeyDefinitions();
/// The 59 keys a hotkey may use: letters, digits, F1 to F12, arrows, Home, End, Page Up/Down,
/// Insert, Delete and Space.
const std::vector<KeyName>& keyNames();
/// The first row with the key code, or null.
const KeyName* findKey(int keyCode);

/// Reads a stored binding, case-insensitively; none for an empty part, two keys, no key or an unknown
/// key name. Does not apply the validity rule.
std::optional<HotkeyBinding> parseBinding(std::string_view text);
/// A known key with the Windows key, or with at least two of Ctrl, Alt and Shift.
bool isValidBinding(const HotkeyBinding& binding);
/// The stored form, modifiers always in the order ctrl, alt, shift, win.
std::string acceleratorText(const HotkeyBinding& binding);
/// The shown form as UTF-8, such as "Ctrl+Alt+Shift+Page Up".
std::string displayLabel(const HotkeyBinding& binding);

/// The X keysym of a key the table knows; 0 for any other code.
std::uint32_t x11Keysym(int keyCode);

/// "/Hotkeys/<configKey>/<value>".
std::string hotkeyConfigPath(std::string_view configKey, std::string_view valueName);

} // namespace sonvela::app
