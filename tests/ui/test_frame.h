#pragma once
// The top-level window a GUI test puts its screens in, shown on the test display and closed so that
// nothing of it outlives the test.

#include "support/wx_test_app.h"

#include <wx/frame.h>
#include <wx/string.h>

#include <functional>

namespace sonvela::ui::frametest {

/// A shown 800 x 600 frame at the origin, once the display has mapped it; `fill` lays out its
/// contents before it is shown.
inline wxFrame* showFrame(const wxString& title, const std::function<void(wxFrame*)>& fill = {}) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(0, 0), wxSize(800, 600));
    if (fill)
        fill(frame);
    frame->Show();
    test::pumpUntil([frame] { return frame->IsShownOnScreen(); });
    return frame;
}

/// The screens go first and at once: a frame's own deletion waits for idle time, and a screen
/// painted then would read a context and services that are gone.
inline void closeFrame(wxFrame* frame) {
    if (frame) {
        frame->DestroyChildren();
        frame->Destroy();
    }
    test::pumpPending();
    test::deleteClosedWindows();
}

} // namespace sonvela::ui::frametest
