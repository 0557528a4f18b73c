#pragma once
// How windows with unsaved work (the compose window) are asked to close when they have to go: at the
// end of the session or before a restart into an update. Free of windows.

#include "core/signal.h"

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

} // namespace sonvela::app
