#pragma once
// What ends with the member's session: playback, the error reports' user, the hangout, windows with
// unsaved work, and the member's counts. Free of windows.

#include "core/signal.h"

#include <functional>

namespace sonvela::app {

/// Asked of every window that holds unsaved work (the compose window) when it has to go: at the end
/// of the session or before a restart into an update.
struct CloseWorkRequest {
    bool askFirst = true; ///< false: close without the window's discard question
    bool kept = false;    ///< set by a window the member chose to keep open
};
using CloseWorkSignal = Signal<CloseWorkRequest&>;

/// Asks every window with work to close; true when none stays open.
bool closeWorkWindows(const CloseWorkSignal& signal, bool askFirst);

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
