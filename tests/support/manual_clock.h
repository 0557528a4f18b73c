/*
 * Keeps two nanosecond counters that advance() moves together, while setWall() shifts the wall
 * time alone. Both are atomic, so other threads may read them while a test moves them.
 */
#pragma once

#include "platform/clock.h"

#include <atomic>
#include <chrono>

namespace sonvela::test {

/// A clock that moves only when the test advances it.
class ManualClock final : public platform::Clock {
public:
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(m_ns.load()));
    }
    std::chrono::system_clock::time_point wallNow() const override {
        // The cast is needed where system_clock ticks are coarser than nanoseconds.
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(m_wallNs.load())));
    }
    void advance(std::chrono::nanoseconds by) {
        m_ns += by.count();
        m_wallNs += by.count();
    }
    void setWall(std::chrono::system_clock::time_point t) {
        m_wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }

private:
    // Starts at one second, so now() differs from a default-constructed time point.
    std::atomic<long long> m_ns{1'000'000'000};
    std::atomic<long long> m_wallNs{1'700'000'000'000'000'000};
};

} // namespace sonvela::test
