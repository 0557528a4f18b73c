/*
 * Implements the host on the real system by passing process calls to the platform functions, and
 * time calls to the standard library. A started process is wrapped in SystemRunningApp, which owns
 * it for as long as the caller keeps the returned pointer.
 */
#include "apply/apply_host.h"

#include <thread>

namespace swapkeeper {
namespace {

class SystemRunningApp : public RunningApp {
public:
    explicit SystemRunningApp(Process process) : m_process(std::move(process)) {}
    std::optional<std::uint32_t> exitCode() override { return m_process.exitCode(); }

private:
    Process m_process;
};

} // namespace

bool SystemHost::waitForExit(const ProcessRef& process, std::chrono::milliseconds timeout) {
    // A negative timeout becomes 0.
    return waitForProcessExit(process, timeout.count() < 0 ? 0 : timeout.count());
}

std::vector<std::uint32_t> SystemHost::processesIn(const std::filesystem::path& folder) {
    return processesInFolder(folder);
}

Result<std::unique_ptr<RunningApp>> SystemHost::start(const LaunchSpec& spec) {
    auto process = startProcess(spec);
    if (!process)
        return std::move(process).error();
    return std::unique_ptr<RunningApp>(std::make_unique<SystemRunningApp>(std::move(process).value()));
}

void SystemHost::sleep(std::chrono::milliseconds time) {
    if (time.count() > 0)
        std::this_thread::sleep_for(time);
}

std::chrono::steady_clock::time_point SystemHost::now() {
    // The steady clock isn't moved by changes to the system time, so deadlines built on it hold.
    return std::chrono::steady_clock::now();
}

} // namespace swapkeeper
