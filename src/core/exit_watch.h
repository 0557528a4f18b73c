#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace sonvela::app {

/// Guards the exit step against a hang: times each named step and ends the process with exit code 1
/// once the limit has passed since the watch was made. The watchdog never stands down.
class ExitWatch {
public:
    struct State;

    explicit ExitWatch(std::int64_t limitSeconds);
    /// Shorter limits for tests; the log line still reports whole seconds.
    explicit ExitWatch(std::chrono::milliseconds limit);
    ~ExitWatch();
    ExitWatch(const ExitWatch&) = delete;
    ExitWatch& operator=(const ExitWatch&) = delete;

    /// Runs one named shutdown step; `name` must be a string literal.
    void step(const char* name, const std::function<void()>& work);

private:
    std::shared_ptr<State> m_state;
};

} // namespace sonvela::app
