#pragma once
// What the Shortcuts page does to the global hotkeys, apart from its windows: turning one on or off,
// giving it another key, putting back its default, and the row texts, each outcome spoken.

#include "app/global_hotkeys.h"

#include <string>

namespace sonvela::a11y {
class Announcer;
}

namespace sonvela::app {

/// "off", "on", or "on, but another program has its key".
std::string hotkeyStateText(const HotkeyState& state);
/// The label, the key and the state, as the list reads them.
std::string hotkeyRowText(const HotkeyState& state);

class HotkeyChanges {
public:
    HotkeyChanges(GlobalHotkeys& hotkeys, a11y::Announcer& announcer)
        : m_hotkeys(hotkeys), m_announcer(announcer) {}

    /// Turns the row's hotkey on or off; false when the desktop refused the key. `sayIt` false leaves
    /// the new state unsaid (a screen reader says it of the list); a refusal is always said.
    bool toggle(std::size_t row, bool sayIt = true);
    /// The key dialog's Save: the key rule, a clash with another action, then the grab; true when the
    /// hotkey now has the key (and is on).
    bool applyKey(GlobalAction action, const HotkeyBinding& binding);
    /// The default key and on-state back, unless another action holds that key.
    bool restoreDefault(std::size_t row);
    /// True, after saying so, when another action, on or off, has this binding.
    bool reportClash(GlobalAction action, const HotkeyBinding& binding);

private:
    GlobalHotkeys& m_hotkeys;
    a11y::Announcer& m_announcer;
};

} // namespace sonvela::app
