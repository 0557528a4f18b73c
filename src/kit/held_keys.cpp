#include "kit/held_keys.h"

#include <wx/event.h>
#include <wx/eventfilter.h>

#include <set>

namespace kit {

namespace {

// Sees every event before any handler does. A press comes as a char hook and then, unless that
// was taken, as a key-down with the same time stamp: both are one press.
class HeldKeys final : public wxEventFilter {
public:
    HeldKeys() { wxEvtHandler::AddFilter(this); }
    ~HeldKeys() override { wxEvtHandler::RemoveFilter(this); }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) {
            press(static_cast<const wxKeyEvent&>(event));
        } else if (type == wxEVT_KEY_UP) {
            m_down.erase(static_cast<const wxKeyEvent&>(event).GetKeyCode());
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
        m_repeat = !m_down.insert(m_lastKey).second;
    }

    std::set<int> m_down;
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
