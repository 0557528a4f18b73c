#include "support/wx_test_app.h"

#include "a11y/cell_headers.h"
#include "a11y/check_cells.h"
#include "a11y/dialog_roles.h"
#include "a11y/field_focus.h"
#include "a11y/gone_widget_states.h"
#include "kit/view_stack.h"

#include "support/toolkit_log_guard.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdio>
#include <thread>

namespace sonvela::test {

void deleteClosedWindows() {
    for (int round = 0; wxTheApp && !wxPendingDelete.IsEmpty() && round < 100; ++round)
        wxTheApp->ProcessIdle();
}

void pumpPending() {
    if (!wxTheApp)
        return;
    wxTheApp->ProcessPendingEvents();
    if (auto* loop = wxEventLoopBase::GetActive()) {
        while (loop->Pending())
            loop->Dispatch();
    } else {
        wxYield();
    }
    wxTheApp->ProcessPendingEvents();
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        pumpPending();
        wxMilliSleep(2); // yields the CPU between event batches; the deadline, not this, bounds the wait
    }
    return true;
}

} // namespace sonvela::test

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override {
        sonvela::a11y::answerGoneWidgetsAsDefunct();
        sonvela::a11y::reportDialogsAsDialogs();
        sonvela::a11y::answerCellHeadersAsLists();
        sonvela::a11y::reportCheckRowsAsChecked();
        sonvela::a11y::keepFieldTextOnFocus();
        // No screen reader reads the tests' windows late: pages that held the focus go at once.
        kit::ViewStack::setParkedWait(std::chrono::milliseconds(0));
        return true;
    }
};
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    sonvela::test::installToolkitLogGuard();
    wxApp::SetInstance(new TestApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 2;
    int rc = 0;
    {
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        rc = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    // What the toolkit said outside every test (taking the windows down, say) fails the run too.
    const auto outside = sonvela::test::toolkitMessagesOutsideTests();
    for (const auto& text : outside)
        std::fprintf(stderr, "the toolkit logged, outside any test: %s\n", text.c_str());
    return outside.empty() ? rc : 1;
}
