/*
 * Counts a change only while a stop is armed, since && short-circuits.
 */
#include "apply/stop_hook.h"

#include <csignal>

namespace swapkeeper {

Result<Unit> StopHookFileSystem::changed(Result<Unit> result) {
    if (m_stopAt && ++m_changes == *m_stopAt)
        std::raise(SIGKILL);
    return result;
}

} // namespace swapkeeper
