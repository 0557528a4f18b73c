#pragma once
// Screen timers a test fires by hand, so a 1 s delay or a 180 s poll takes no real time.

#include "ui/feeds/view_timer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace sonvela::ui::feedtest {

class ManualTimer final : public ViewTimer {
public:
    explicit ManualTimer(std::function<void()> onFire) : fire(std::move(onFire)) {}
    void start(std::chrono::milliseconds interval, bool) override {
        last = interval;
        isRunning = true;
    }
    void stop() override { isRunning = false; }
    bool running() const override { return isRunning; }
    /// Expires once, as a one-shot timer would.
    void expire() {
        isRunning = false;
        fire();
    }

    std::function<void()> fire;
    std::chrono::milliseconds last{0};
    bool isRunning = false;
};

/// Makes manual timers and lists them in `made`, in the order the screen asked for them.
inline TimerFactory manualTimers(std::vector<ManualTimer*>& made) {
    return [&made](wxEvtHandler&, std::function<void()> onFire) -> std::unique_ptr<ViewTimer> {
        auto timer = std::make_unique<ManualTimer>(std::move(onFire));
        made.push_back(timer.get());
        return timer;
    };
}

} // namespace sonvela::ui::feedtest
