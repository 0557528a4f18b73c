#include "kit/held_keys.h"

#include <gtk/gtk.h>
#include <wx/event.h>
#include <wx/eventfilter.h>

#include <set>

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
    }
    ~HeldKeys() override {
        if (m_releaseHook != 0)
            g_signal_remove_emission_hook(m_releaseSignal, m_releaseHook);
        wxEvtHandler::RemoveFilter(this);
    }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) {
            press(static_cast<const wxKeyEvent&>(event));
        } else if (type == wxEVT_KEY_UP) {
            m_down.erase(static_cast<const wxKeyEvent&>(event).GetRawKeyFlags());
        } else if (type == wxEVT_ACTIVATE && !static_cast<const wxActivateEvent&>(event).GetActive()) {
            // The releases of what is held now go to the window that takes the keyboard.
            m_down.clear();
        }
        return Event_Skip;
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
        m_repeat = !m_down.insert(event.GetRawKeyFlags()).second;
    }

    static gboolean onRelease(GSignalInvocationHint*, guint count, const GValue* values, gpointer self) {
        if (count >= 2 && G_VALUE_HOLDS(&values[1], GDK_TYPE_EVENT))
            if (const auto* event = static_cast<const GdkEvent*>(g_value_get_boxed(&values[1]));
                event && event->type == GDK_KEY_RELEASE)
                static_cast<HeldKeys*>(self)->m_down.erase(event->key.hardware_keycode);
        return TRUE; // keep hearing them
    }

    std::set<unsigned> m_down; ///< hardware codes of the keys pressed and not yet released
    guint m_releaseSignal = 0;
    gulong m_releaseHook = 0;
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

} // namespace kit
