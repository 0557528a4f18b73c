#include "apply/stop_hook.h"

#include "apply/apply_tool.h"

#include <csignal>
#include <cstdlib>

namespace swapkeeper {

std::optional<int> stopHookFromEnvironment() {
    const char* value = std::getenv("SWAPKEEPER_APPLY_TEST_STOP_AT");
    if (value == nullptr)
        return std::nullopt;
    auto number = parseNumber(value);
    if (!number || *number == 0 || *number > 1000000)
        return std::nullopt;
    return static_cast<int>(*number);
}

std::optional<std::int64_t> lockWaitFromEnvironment() {
    const char* value = std::getenv("SWAPKEEPER_APPLY_TEST_LOCK_WAIT_MS");
    if (value == nullptr)
        return std::nullopt;
    auto number = parseNumber(value);
    if (!number || *number > 30000)
        return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

Result<Unit> StopHookFileSystem::changed(Result<Unit> result) {
    if (m_stopAt && ++m_changes == *m_stopAt)
        std::raise(SIGKILL);
    return result;
}

} // namespace swapkeeper
