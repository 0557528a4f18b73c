#pragma once
// Steps the main window's GUI tests share: a settings file of their own, showing and closing the
// window, and moving the keyboard focus between windows on the test display.

#include "app/main_frame.h"
#include "app/notices.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/weakref.h>

#include <chrono>

namespace sonvela::test {

/// Points the toolkit's settings at "config.ini" in `dir`; the settings object owns the file.
inline wxFileConfig* useConfigIn(const TempDir& dir) {
    auto* config = new wxFileConfig("sonvela-test", "", (dir.path() / "config.ini").string(), "",
                                    wxCONFIG_USE_LOCAL_FILE);
    delete wxConfigBase::Set(config);
    return config;
}

/// Destroyed top-level windows are deleted at idle time, which the plain pump does not reach.
template <typename Window> bool pumpUntilGone(const wxWeakRef<Window>& window) {
    return pumpUntil([&] {
        wxTheApp->ProcessIdle();
        return !window;
    });
}

/// Destroys the window if it still stands and waits until it is gone.
template <typename Window> void closeAndWait(wxWeakRef<Window>& window) {
    if (window)
        window->Destroy();
    pumpUntilGone(window);
}

/// Makes and shows a main window, kept in `frame`, once its first events have run.
inline app::MainFrame* showMainFrame(app::AppContext& context, app::MainFrame::Options options,
                                     wxWeakRef<app::MainFrame>& frame) {
    auto* made = new app::MainFrame(context, std::move(options));
    frame = made;
    made->Show();
    pumpPending();
    return made;
}

/// Shows `window` and puts the keyboard focus into `box`, one of its children. Where the display
/// gives no focus, the window is destroyed and the answer is false.
inline bool showWithFocus(wxWindow* window, wxWindow* box) {
    using namespace std::chrono_literals;
    window->Show();
    box->SetFocus();
    if (pumpUntil([&] { return wxWindow::FindFocus() == box; }, 3s))
        return true;
    window->Destroy();
    return false;
}

/// Brings the main window to the front with the focus on its page's button.
inline bool focusMainFrame(app::MainFrame* frame) {
    using namespace std::chrono_literals;
    auto* target = wxWindow::FindWindowByName("button", frame);
    if (!target)
        return false;
    frame->Raise();
    target->SetFocus();
    return pumpUntil([&] { return app::focusInFront(frame); }, 3s);
}

} // namespace sonvela::test
