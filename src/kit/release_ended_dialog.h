#pragma once
// A dialog that a key closes ends only once the keys are up again.

#include "kit/held_keys.h"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

namespace kit {

/// `Dialog` (a wxDialog) whose end, asked while a key is down (Enter on its list), waits for the
/// key's release, a second at most. A screen reader hears a release from the window that has the
/// keyboard then: Orca, hearing it from the main window as that comes back, makes the main window
/// its active one without a word, ignores the window's own activation, and then takes a text field
/// that gets the focus there silently when its first text event reaches it late.
template <class Dialog> class ReleaseEnded : public Dialog {
public:
    using Dialog::Dialog;

    void EndModal(int code) override {
        if (m_ending)
            return;
        if (!keysHeld()) {
            Dialog::EndModal(code);
            return;
        }
        m_ending = true;
        m_code = code;
        m_fallback.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { finish(); });
        m_fallback.StartOnce(kMostWaitMs);
        wxWeakRef<ReleaseEnded> self(this);
        whenKeysReleased([self] {
            if (self)
                self->finish();
        });
    }

private:
    static constexpr int kMostWaitMs = 1000;

    void finish() {
        if (!m_ending)
            return;
        m_ending = false;
        m_fallback.Stop();
        if (this->IsModal())
            Dialog::EndModal(m_code);
    }

    wxTimer m_fallback;
    bool m_ending = false;
    int m_code = 0;
};

} // namespace kit
