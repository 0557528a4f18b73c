/*
 * Adapts wxTimer to the Timer interface: the factory hands the tick to a ToolkitTimer, and wxTimer
 * calls Notify at each expiry, which runs it.
 */
#include "app/app_timer.h"

#include <wx/timer.h>

namespace sonvela::app {

namespace {

class ToolkitTimer final : public Timer, private wxTimer {
public:
    explicit ToolkitTimer(std::function<void()> tick) : m_tick(std::move(tick)) {}
    ~ToolkitTimer() override { wxTimer::Stop(); }

    void start(std::chrono::milliseconds period, bool repeating) override {
        // wxTimer takes its interval as an int of milliseconds; starting a running timer restarts
        // it.
        wxTimer::Start(static_cast<int>(period.count()), repeating ? wxTIMER_CONTINUOUS : wxTIMER_ONE_SHOT);
    }
    void stop() override { wxTimer::Stop(); }
    bool running() const override { return wxTimer::IsRunning(); }

private:
    void Notify() override {
        // An empty tick makes the expiry do nothing.
        if (m_tick)
            m_tick();
    }

    std::function<void()> m_tick;
};

} // namespace

TimerFactory toolkitTimers() {
    return [](std::function<void()> tick) -> std::unique_ptr<Timer> {
        return std::make_unique<ToolkitTimer>(std::move(tick));
    };
}

} // namespace sonvela::app
