// The test build of the apply tool: the shipped tool with two hooks that the end-to-end tests set
// through the environment. SWAPKEEPER_APPLY_TEST_STOP_AT=N kills it right after its N-th change to
// the disk; SWAPKEEPER_APPLY_TEST_LOCK_WAIT_MS shortens its wait for the workspace lock (0 to 30000).
#include "apply/apply_tool.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::optional<std::uint64_t> numberFrom(const char* name, std::uint64_t maximum) {
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    auto number = swapkeeper::parseNumber(value);
    if (!number || *number > maximum)
        return std::nullopt;
    return number;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    swapkeeper::ApplyTestHooks hooks;
    if (auto stopAt = numberFrom("SWAPKEEPER_APPLY_TEST_STOP_AT", 1000000); stopAt && *stopAt > 0)
        hooks.stopAt = static_cast<int>(*stopAt);
    if (auto wait = numberFrom("SWAPKEEPER_APPLY_TEST_LOCK_WAIT_MS", 30000))
        hooks.lockWaitMs = static_cast<std::int64_t>(*wait);
    return swapkeeper::runApplyTool(arguments, hooks);
}
