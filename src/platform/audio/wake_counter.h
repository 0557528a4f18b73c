#pragma once
// A counter that one thread sleeps on until another bumps it, from an audio callback too. A bump is an
// atomic add and, only while the other side sleeps, one wake. Unlike std::atomic::wait, a wait never
// spins with yields before it sleeps: each yield is a system call, and a pump woken every 10 ms paid
// four of them per wake.

#include <atomic>
#include <cstdint>

namespace sonvela::audio {

class WakeCounter {
public:
    /// The count now.
    uint32_t load() const { return m_count.load(std::memory_order_acquire); }
    /// Adds one and wakes the sleeper, if there is one. Takes no lock.
    void bump();
    /// Returns once the count is no longer `seen` (at once when it already differs).
    void waitWhile(uint32_t seen);

private:
    std::atomic<uint32_t> m_count{0};
    std::atomic<uint32_t> m_sleepers{0};
};

} // namespace sonvela::audio
