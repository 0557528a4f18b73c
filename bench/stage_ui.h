#pragma once
// For benchmarks that start a stage: a UI queue drained by hand and the executor whose pool builds
// the stage's HRTF set, so the voices are measured as they play once the set is in.

#include "core/executor.h"
#include "hangout/stage.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sonvela::bench {

struct StageUi {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    Executor executor{[this](Executor::Task task) {
                          std::lock_guard lock(mutex);
                          tasks.push_back(std::move(task));
                      },
                      1};

    void drain() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex);
                if (tasks.empty())
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }
    /// Runs the UI queue until the stage has its HRTF set; false when it has none within 10 s.
    bool waitForHrtf(const hangout::Stage& stage) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stage.hrtfReady() && std::chrono::steady_clock::now() < deadline) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return stage.hrtfReady();
    }
};

} // namespace sonvela::bench
