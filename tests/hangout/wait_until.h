#pragma once
// Polls a condition until it holds or a generous deadline passes; never a fixed wait.

#include <chrono>
#include <functional>
#include <thread>

namespace sonvela::test {

inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace sonvela::test
