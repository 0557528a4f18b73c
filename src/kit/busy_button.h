#pragma once
// A button that starts work the member waits on shows the work's busy text ("Saving…") from the press
// and reads as before the moment the outcome comes.
// A screen reader handles a rename of the focused button late, often after the outcome the program
// has said ("Published", then "Publishing… Publish"; "Saving… Create" for a form refused at once), so
// the renames never reach it: the button keeps its name for assistive technology, and the program
// says the busy text once, queued, only when the work has plainly taken a while and its outcome has
// not come (through the kit's voice, setQuestionVoice).

#include <wx/string.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <chrono>

class wxButton;

namespace kit {

/// How long work runs before the program says that it is busy.
inline constexpr std::chrono::milliseconds kBusyShownAfter{1000};

class BusyButton {
public:
    /// `button` may be null (nothing shows); it is followed through a weak reference, and named for
    /// assistive technology as its label reads now.
    BusyButton(wxButton* button, wxString busyText, std::chrono::milliseconds after = kBusyShownAfter);
    ~BusyButton();
    BusyButton(const BusyButton&) = delete;
    BusyButton& operator=(const BusyButton&) = delete;

    /// Work began: the button shows the busy text, which is said once `after` has passed without end().
    void begin();
    /// The work's outcome came: the button reads as before, and nothing more is said of the wait.
    void end();
    /// Between begin() and end().
    bool busy() const { return m_busy; }

private:
    class Wait final : public wxTimer {
    public:
        explicit Wait(BusyButton& owner) : m_owner(owner) {}
        void Notify() override { m_owner.sayBusy(); }

    private:
        BusyButton& m_owner;
    };

    void sayBusy();

    wxWeakRef<wxButton> m_button;
    wxString m_busyText;
    std::chrono::milliseconds m_after;
    wxString m_label; ///< the label the busy text replaced
    Wait m_wait{*this};
    bool m_busy = false;
};

} // namespace kit
