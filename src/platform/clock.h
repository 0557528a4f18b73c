#pragma once
// Time comes through this seam so slow waits take no real time in tests.

#include <chrono>

namespace sonvela::platform {

/// A source of the monotonic time and of the wall time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
};

/// The real clocks.
class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point wallNow() const override { return std::chrono::system_clock::now(); }
};

/// The process-wide real clock.
inline const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

} // namespace sonvela::platform
