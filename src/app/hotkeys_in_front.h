#pragma once
// Follows whether a window of the program is in front (kit::programInFront) for the global hotkeys,
// which let go of their grabs meanwhile, and hands them the keys pressed in the program's windows.

#include "kit/replies.h"

#include <wx/event.h>
#include <wx/weakref.h>

class wxWindow;

namespace sonvela::app {

class GlobalHotkeys;

class HotkeysInFront final : public wxEventFilter {
public:
    /// Sees every event of the program from now on; `frame` is the main window.
    HotkeysInFront(wxWindow* frame, GlobalHotkeys& hotkeys);
    ~HotkeysInFront() override;
    HotkeysInFront(const HotkeysInFront&) = delete;
    HotkeysInFront& operator=(const HotkeysInFront&) = delete;

    int FilterEvent(wxEvent& event) override;

    /// Asks again whether the program is in front, once the events waiting now have run.
    void recheckSoon();

private:
    wxWeakRef<wxWindow> m_frame;
    GlobalHotkeys& m_hotkeys;
    bool m_recheckPending = false;
    kit::Replies m_replies;
};

} // namespace sonvela::app
