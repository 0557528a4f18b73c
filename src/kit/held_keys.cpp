#include "kit/held_keys.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/eventfilter.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kit {

namespace {

// Sees every event before any handler does. A press comes as a char hook and then, unless that
// was taken, as a key-down with the same time stamp: both are one press.
class HeldKeys final : public wxEventFilter {
public:
    HeldKeys() {
        wxEvtHandler::AddFilter(this);
        // A release that comes while no window of ours has the focus (a page rebuilt under the key)
        // reaches no wx window, and the key would stay down, its next press taken for a repeat. GTK
        // still emits it on the toplevel, so releases are heard there, from every widget.
        g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
        m_releaseSignal = g_signal_lookup("key-release-event", GTK_TYPE_WIDGET);
        if (m_releaseSignal != 0)
            m_releaseHook =
                g_signal_add_emission_hook(m_releaseSignal, 0, &HeldKeys::onRelease, this, nullptr);
        // A press that a GTK widget takes for itself (Enter on a list box's row) reaches no wx
        // handler; whether a key is down at all is heard from GTK too.
        m_pressSignal = g_signal_lookup("key-press-event", GTK_TYPE_WIDGET);
        if (m_pressSignal != 0)
            m_pressHook = g_signal_add_emission_hook(m_pressSignal, 0, &HeldKeys::onPress, this, nullptr);
    }
    ~HeldKeys() override {
        if (m_releaseHook != 0)
            g_signal_remove_emission_hook(m_releaseSignal, m_releaseHook);
        if (m_pressHook != 0)
            g_signal_remove_emission_hook(m_pressSignal, m_pressHook);
        wxEvtHandler::RemoveFilter(this);
    }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) {
            press(static_cast<const wxKeyEvent&>(event));
        } else if (type == wxEVT_KEY_UP) {
            released(static_cast<const wxKeyEvent&>(event).GetRawKeyFlags());
        } else if (type == wxEVT_ACTIVATE && !static_cast<const wxActivateEvent&>(event).GetActive()) {
            // The releases of what is held now go to the window that takes the keyboard.
            m_down.clear();
            m_physical.clear();
            wakeWaiting();
        }
        return Event_Skip;
    }

    bool held() const { return !m_physical.empty(); }

    void whenReleased(std::function<void()> then) {
        m_waiting.push_back(std::move(then));
        if (m_physical.empty())
            wakeWaiting();
    }

    bool repeats(const wxKeyEvent& event) const {
        return event.GetTimestamp() != 0 && m_repeat && event.GetKeyCode() == m_lastKey &&
               event.GetTimestamp() == m_lastTime;
    }

private:
    void press(const wxKeyEvent& event) {
        const long time = event.GetTimestamp();
        if (time == 0 || (event.GetKeyCode() == m_lastKey && time == m_lastTime))
            return;
        m_lastKey = event.GetKeyCode();
        m_lastTime = time;
        // Held keys are told apart by the keyboard's own key (GTK's hardware code), which a
        // release carries whatever the modifiers made of it.
        const unsigned code = event.GetRawKeyFlags();
        const bool pressedLast = previousPress(code, time) == code;
        notePress(code, time);
        // Only the key pressed last repeats, many times a second: a press after another key's, or
        // long after that key's last one, is a press of its own whose earlier release was lost on
        // the way (a window went away under the key).
        const auto [last, fresh] = m_down.try_emplace(code, time);
        m_repeat =
            !fresh && pressedLast &&
            static_cast<std::uint32_t>(time) - static_cast<std::uint32_t>(last->second) < kLongestRepeatGapMs;
        last->second = time;
    }

    /// One physical press, as the keyboard sent it.
    struct Press {
        unsigned code = 0;
        long time = 0;
    };

    /// Heard from GTK first (presses no wx handler sees count too), then from wx; each press once.
    void notePress(unsigned code, long time) {
        if (code == m_latest.code && time == m_latest.time)
            return;
        m_before = m_latest;
        m_latest = {code, time};
    }

    /// The key of the press before the one at `time`, whether or not GTK has noted that one yet.
    unsigned previousPress(unsigned code, long time) const {
        return code == m_latest.code && time == m_latest.time ? m_before.code : m_latest.code;
    }

    void released(unsigned code) {
        m_down.erase(code);
        m_physical.erase(code);
        if (m_physical.empty())
            wakeWaiting();
    }

    /// What waits for the releases runs after the event that ended them, never inside it.
    void wakeWaiting() {
        if (m_waiting.empty() || !wxTheApp)
            return;
        wxTheApp->CallAfter([waiting = std::exchange(m_waiting, {})] {
            for (const auto& then : waiting)
                then();
        });
    }

    static const GdkEvent* keyEvent(guint count, const GValue* values, GdkEventType type) {
        if (count < 2 || !G_VALUE_HOLDS(&values[1], GDK_TYPE_EVENT))
            return nullptr;
        const auto* event = static_cast<const GdkEvent*>(g_value_get_boxed(&values[1]));
        return event && event->type == type ? event : nullptr;
    }

    static gboolean onRelease(GSignalInvocationHint*, guint count, const GValue* values, gpointer self) {
        if (const auto* event = keyEvent(count, values, GDK_KEY_RELEASE))
            static_cast<HeldKeys*>(self)->released(event->key.hardware_keycode);
        return TRUE; // keep hearing them
    }

    static gboolean onPress(GSignalInvocationHint*, guint count, const GValue* values, gpointer self) {
        if (const auto* event = keyEvent(count, values, GDK_KEY_PRESS)) {
            auto* keys = static_cast<HeldKeys*>(self);
            keys->m_physical.insert(event->key.hardware_keycode);
            keys->notePress(event->key.hardware_keycode, static_cast<long>(event->key.time));
        }
        return TRUE;
    }

    /// Longer than any key repeat delay a keyboard setting offers.
    static constexpr std::uint32_t kLongestRepeatGapMs = 3000;

    std::map<unsigned, long> m_down; ///< hardware codes of the keys pressed and not yet released, and
                                     ///< the X time of each one's latest press or repeat
    std::set<unsigned> m_physical;   ///< the same, as GTK heard them, presses no wx handler saw included
    std::vector<std::function<void()>> m_waiting; ///< run once m_physical is empty
    guint m_releaseSignal = 0;
    gulong m_releaseHook = 0;
    guint m_pressSignal = 0;
    gulong m_pressHook = 0;
    Press m_latest; ///< the latest press of any key, a held key's repeats included
    Press m_before; ///< the press before that one
    int m_lastKey = 0;
    long m_lastTime = 0;
    bool m_repeat = false;
};

HeldKeys& heldKeys() {
    static HeldKeys keys;
    return keys;
}

} // namespace

void followHeldKeys() {
    heldKeys();
}

bool isHeldKeyRepeat(const wxKeyEvent& event) {
    return heldKeys().repeats(event);
}

bool keysHeld() {
    return heldKeys().held();
}

void whenKeysReleased(std::function<void()> then) {
    heldKeys().whenReleased(std::move(then));
}

} // namespace kit
