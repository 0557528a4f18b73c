#pragma once
// System-wide keys for eight actions of the program, working while another program is in front. Holds
// each action's binding and on-state, keeps them in the configuration under "/Hotkeys", and grabs the
// enabled combinations from the desktop. A pressed combination reaches the action callback on the UI
// thread. While a window of the program is in front the grabs are let go and the program's own key
// handling takes the combinations (takeKey): a grab that fires moves the keyboard focus away from the
// window and back, and a screen reader then reads the whole window again.

#include "app/hotkey_binding.h"
#include "kit/replies.h"
#include "platform/key_grabber.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxWindow;

namespace sonvela::app {

/// Registration ids are this base plus the action's position.
inline constexpr int kHotkeyIdBase = 0xB000;

/// One action's row: its definition, binding and state.
struct HotkeyState : HotkeyDefinition {
    HotkeyBinding binding;
    bool on = false;     ///< the user wants this hotkey
    bool failed = false; ///< on, but the desktop refused the combination
};

/// The shown form of a binding, such as "Ctrl+Alt+Shift+R".
wxString displayText(const HotkeyBinding& binding);

class GlobalHotkeys {
public:
    using ActionCallback = std::function<void(GlobalAction)>;
    /// Makes the grabber; it may give none (then nothing is grabbed).
    using GrabberFactory =
        std::function<std::unique_ptr<platform::KeyGrabber>(platform::KeyGrabber::Pressed pressed)>;

    /// Loads the bindings and grabs the enabled ones from the X display.
    GlobalHotkeys(wxWindow* window, ActionCallback callback);
    /// The same with another grabber (tests).
    GlobalHotkeys(wxWindow* window, ActionCallback callback, const GrabberFactory& makeGrabber);
    ~GlobalHotkeys();
    GlobalHotkeys(const GlobalHotkeys&) = delete;
    GlobalHotkeys& operator=(const GlobalHotkeys&) = delete;

    /// Whether this desktop offers system-wide keys: an X display answers.
    static bool supported();

    const std::vector<HotkeyState>& states() const { return m_states; }
    const HotkeyState& stateOf(GlobalAction action) const;
    /// Sets the action's binding and on-state and stores them; false (with the message in `error` when
    /// given) when the combination could not be grabbed, leaving the action as it was.
    bool rebind(GlobalAction action, bool on, HotkeyBinding binding, std::string* error = nullptr);
    /// Back to the action's default binding and on-state, stored.
    void resetToDefault(GlobalAction action);
    /// The first other action with this binding, on or off; null when none.
    const HotkeyState* findConflict(const HotkeyBinding& binding, GlobalAction except) const;
    /// Whether this object grabs combinations (false where the desktop has no system-wide keys).
    bool grabbing() const { return m_grabber != nullptr; }

    /// A pressed combination by its registration id; ids outside the table are ignored.
    void onHotkey(int id);

    /// A window of the program is in front (true) or not: the grabs are let go or taken again.
    void setInFront(bool inFront);
    bool inFront() const { return m_inFront; }
    /// A key pressed in a window of the program (wx modifiers and key code): runs the action of an
    /// enabled binding and answers true while the program is in front; else false, and nothing runs.
    bool takeKey(int modifiers, int keyCode);

    /// Called after every successful change.
    std::function<void()> onChanged;

private:
    std::size_t indexOf(GlobalAction action) const;
    bool registerAction(std::size_t position);
    void unregisterAction(std::size_t position);
    void save(std::size_t position);

    ActionCallback m_callback;
    std::vector<HotkeyState> m_states;
    std::vector<bool> m_registered; ///< the desktop gave the combination (held unless in front)
    bool m_inFront = false;
    // Presses come from the grabber's thread; they are posted to the UI thread and dropped there once
    // this object is gone.
    kit::Replies m_replies;
    std::unique_ptr<platform::KeyGrabber> m_grabber;
};

} // namespace sonvela::app
