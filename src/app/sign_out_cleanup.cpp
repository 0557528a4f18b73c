#include "app/sign_out_cleanup.h"

namespace sonvela::app {

bool runSignOutCleanup(const SignOutSteps& steps, SignOutCause cause) {
    const auto run = [](const std::function<void()>& step) {
        if (step)
            step();
    };
    run(steps.stopPlayback);
    run(steps.clearReportUser);
    run(steps.leaveHangout);
    // A session that ends by itself must not throw away a draft the member never chose to discard.
    const bool closed =
        steps.closeWork ? closeWorkWindows(*steps.closeWork, cause == SignOutCause::Session) : true;
    run(steps.clearCounts);
    return closed;
}

} // namespace sonvela::app
