/*
 * Carries out the member's changes to the global hotkeys and speaks the outcome. A new key passes
 * the modifier rule, then the clash check, then the rebind, and the first failure ends the attempt
 * with the hotkeys left to their earlier setting. Refusals interrupt current speech, while
 * successes wait their turn.
 */
#include "app/hotkey_changes.h"

#include "a11y/announcer.h"

namespace sonvela::app {

std::string hotkeyStateText(const HotkeyState& state) {
    if (!state.on)
        return "off";
    return state.failed ? "on, but another program has its key" : "on";
}

std::string hotkeyRowText(const HotkeyState& state) {
    return std::string(state.label) + ", " + displayLabel(state.binding) + ", " + hotkeyStateText(state);
}

bool HotkeyChanges::toggle(std::size_t row, bool sayIt) {
    if (row >= m_hotkeys.states().size())
        return false;
    // A copy, because rebind may change the live row: the word spoken below is chosen from the
    // earlier state, so a hotkey that was on is announced as "off".
    const auto state = m_hotkeys.states()[row];
    std::string error;
    if (!m_hotkeys.rebind(state.action, !state.on, state.binding, &error)) {
        m_announcer.speak(error + " Change its key to turn it on.", a11y::kInterrupt);
        return false;
    }
    if (sayIt)
        m_announcer.speak(std::string(state.label) + (state.on ? " off" : " on"), a11y::kQueue);
    return true;
}

bool HotkeyChanges::applyKey(GlobalAction action, const HotkeyBinding& binding) {
    if (!isValidBinding(binding)) {
        m_announcer.speak(
            "Use at least two of Ctrl, Alt and Shift, or the Windows key, so the hotkey doesn't "
            "take a key other programs need.",
            a11y::kInterrupt);
        return false;
    }
    if (reportClash(action, binding))
        return false;
    std::string error;
    // A new key always leaves the hotkey on.
    if (!m_hotkeys.rebind(action, true, binding, &error)) {
        m_announcer.speak(error + " Choose another.", a11y::kInterrupt);
        return false;
    }
    // The state is fetched again after the rebind, so the spoken row has the new key.
    m_announcer.speak(hotkeyRowText(m_hotkeys.stateOf(action)), a11y::kQueue);
    return true;
}

bool HotkeyChanges::restoreDefault(std::size_t row) {
    if (row >= m_hotkeys.states().size())
        return false;
    // A reference to the live row, so the action and default binding are taken from it before the
    // reset changes anything.
    const auto& state = m_hotkeys.states()[row];
    const auto action = state.action;
    const auto binding = parseBinding(state.defaultKeys);
    // A clash has been spoken by reportClash; default text that doesn't parse returns false
    // without a word.
    if (!binding || reportClash(action, *binding))
        return false;
    m_hotkeys.resetToDefault(action);
    m_announcer.speak(hotkeyRowText(m_hotkeys.stateOf(action)), a11y::kQueue);
    return true;
}

bool HotkeyChanges::reportClash(GlobalAction action, const HotkeyBinding& binding) {
    const auto* other = m_hotkeys.findConflict(binding, action);
    if (!other)
        return false;
    m_announcer.speak(displayLabel(binding) + " is already " + other->label + ".", a11y::kInterrupt);
    return true;
}

} // namespace sonvela::app
