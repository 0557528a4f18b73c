#pragma once
// The top-level window a GUI test puts its screens in, shown on the test display and closed so that
// nothing of it outlives the test.

#include "kit/view_stack.h"
#include "support/wx_test_app.h"

#include <wx/frame.h>
#include <wx/sizer.h>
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

/// A shown frame filled by one view stack page, which `page` points at once it returns.
inline wxFrame* showStackFrame(const wxString& title, kit::StackPage*& page) {
    return showFrame(title, [&page](wxFrame* f) {
        page = new kit::StackPage(f);
        f->SetSizer(new wxBoxSizer(wxVERTICAL));
        f->GetSizer()->Add(page, 1, wxEXPAND);
    });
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
