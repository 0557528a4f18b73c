/*
 * Times the steps of the exit and ends the process if they take too long. A detached thread sleeps
 * until the limit, then logs the step under way and exits hard; if the process ends first, the
 * thread goes with it.
 */
#include "core/exit_watch.h"

#include "core/named_thread.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace sonvela::app {

// Shared with the detached thread, which may outlive the ExitWatch, and holds the logger so it
// stays usable during teardown.
struct ExitWatch::State {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Only the pointer is kept, so step names must live until the process ends, as string literals
    // do.
    std::atomic<const char*> stepName{"starting"};
    std::shared_ptr<spdlog::logger> logger = spdlog::default_logger();
};

namespace {
std::int64_t msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
               .count() /
           1'000'000;
}
} // namespace

ExitWatch::ExitWatch(std::int64_t limitSeconds) : ExitWatch(std::chrono::seconds(limitSeconds)) {}

ExitWatch::ExitWatch(std::chrono::milliseconds limit) : m_state(std::make_shared<State>()) {
    m_state->logger->info("exit: started");
    m_state->logger->flush();
    NamedThread("exit-watch", [state = m_state, limit] {
        std::this_thread::sleep_until(state->start + limit);
        state->logger->error("exit: still in \"{}\" after {} s; ending the process", state->stepName.load(),
                             std::chrono::duration_cast<std::chrono::seconds>(limit).count());
        state->logger->flush();
        // No destructors and no clean-up: the process is stuck and must end now.
        ::_exit(1);
    }).detach();
}

ExitWatch::~ExitWatch() {
    // The watch is not called off here: what follows still runs against the same limit, under this
    // name.
    m_state->stepName.exchange("wx teardown");
    m_state->logger->info("exit: steps done in {} ms", msSince(m_state->start));
    m_state->logger->flush();
}

void ExitWatch::step(const char* name, const std::function<void()>& work) {
    // Set before the work starts, so a step that hangs is the one named.
    m_state->stepName.exchange(name);
    const auto t0 = std::chrono::steady_clock::now();
    work();
    m_state->logger->info("exit: {} in {} ms", name, msSince(t0));
    m_state->logger->flush();
}

} // namespace sonvela::app
