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

namespace detail {
/// What the screen holds: its end stops the timer for good, while the test's pointer stays good, so
/// a timer that ends before its screen (a send's wait, answered) can still be looked at.
class ManualTimerHandle final : public ViewTimer {
public:
    explicit ManualTimerHandle(std::shared_ptr<ManualTimer> timer) : m_timer(std::move(timer)) {}
    ~ManualTimerHandle() override {
        m_timer->isRunning = false;
        m_timer->fire = [] {};
    }
    void start(std::chrono::milliseconds interval, bool oneShot) override {
        m_timer->start(interval, oneShot);
    }
    void stop() override { m_timer->stop(); }
    bool running() const override { return m_timer->running(); }

private:
    std::shared_ptr<ManualTimer> m_timer;
};
} // namespace detail

/// Makes manual timers and lists them in `made`, in the order the screen asked for them. Each stays
/// readable while the factory (or a copy of it) lives, also after whoever asked for it let it go.
inline TimerFactory manualTimers(std::vector<ManualTimer*>& made) {
    auto kept = std::make_shared<std::vector<std::shared_ptr<ManualTimer>>>();
    return [&made, kept](wxEvtHandler&, std::function<void()> onFire) -> std::unique_ptr<ViewTimer> {
        auto timer = std::make_shared<ManualTimer>(std::move(onFire));
        kept->push_back(timer);
        made.push_back(timer.get());
        return std::make_unique<detail::ManualTimerHandle>(std::move(timer));
    };
}

} // namespace sonvela::ui::feedtest
