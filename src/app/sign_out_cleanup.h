#pragma once
// What ends with the member's session: playback, the error reports' user, the hangout, windows with
// unsaved work, and the member's counts. Free of windows.

#include "context/close_work.h"

#include <functional>

namespace sonvela::app {

/// Who ended the session.
enum class SignOutCause {
    Member,  ///< the member signed out: work windows close without their questions
    Session, ///< the session ended by itself: work windows ask before anything is thrown away
};

/// The steps of the clean-up, in the order they run.
struct SignOutSteps {
    std::function<void()> stopPlayback;
    std::function<void()> clearReportUser;
    std::function<void()> leaveHangout;
    const CloseWorkSignal* closeWork = nullptr;
    std::function<void()> clearCounts;
};

/// Runs the steps in order (each one may be empty); true when no work window stayed open.
bool runSignOutCleanup(const SignOutSteps& steps, SignOutCause cause);

} // namespace sonvela::app
