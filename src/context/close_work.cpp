/*
 * Listeners share one request by reference; a single kept window makes the answer false.
 */
#include "context/close_work.h"

namespace sonvela::app {

bool closeWorkWindows(const CloseWorkSignal& signal, bool askFirst) {
    CloseWorkRequest request{askFirst, false};
    signal.emit(request);
    return !request.kept;
}

} // namespace sonvela::app
