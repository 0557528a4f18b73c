#pragma once
// Waiting for the fake client's record lines: a version that a run starts goes on on its own and
// may write its line after the run has ended, later still on a loaded machine.

#include <chrono>
#include <cstddef>
#include <thread>

namespace swapkeeper::test {

/// True once the fixture's record holds `count` lines; false when 30 s pass first.
template <typename Fixture> bool recordsReach(const Fixture& fixture, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fixture.records().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace swapkeeper::test
