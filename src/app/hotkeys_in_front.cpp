#include "app/hotkeys_in_front.h"

#include "app/global_hotkeys.h"
#include "kit/program_focus.h"

#include <wx/app.h>
#include <wx/window.h>

namespace sonvela::app {

HotkeysInFront::HotkeysInFront(wxWindow* frame, GlobalHotkeys& hotkeys) : m_frame(frame), m_hotkeys(hotkeys) {
    wxEvtHandler::AddFilter(this);
    recheckSoon();
}

HotkeysInFront::~HotkeysInFront() {
    wxEvtHandler::RemoveFilter(this);
}

int HotkeysInFront::FilterEvent(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    // Hidden to the tray or shown again, a window may change whether the program is in front without
    // any activation (no window manager says so).
    if (type == wxEVT_SHOW && static_cast<const wxShowEvent&>(event).GetEventObject() &&
        static_cast<wxWindow*>(event.GetEventObject())->IsTopLevel()) {
        // At once: a key pressed right after the window hid must find the grab back.
        m_hotkeys.setInFront(m_frame && kit::programInFront(m_frame.get()));
        recheckSoon();
    } else if (type == wxEVT_ACTIVATE || type == wxEVT_ACTIVATE_APP || type == wxEVT_ICONIZE) {
        recheckSoon();
    } else if (type == wxEVT_CHAR_HOOK && m_hotkeys.inFront()) {
        const auto& key = static_cast<const wxKeyEvent&>(event);
        if (m_hotkeys.takeKey(key.GetModifiers(), key.GetKeyCode()))
            return Event_Processed;
    }
    return Event_Skip;
}

void HotkeysInFront::recheckSoon() {
    if (m_recheckPending || !wxTheApp)
        return;
    m_recheckPending = true;
    // After the activation has been handled: the window that takes the keyboard is active by then.
    wxTheApp->CallAfter(m_replies.wrap([this] {
        m_recheckPending = false;
        m_hotkeys.setInFront(m_frame && kit::programInFront(m_frame.get()));
    }));
}

} // namespace sonvela::app
