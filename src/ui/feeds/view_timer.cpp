/*
 * Implements ViewTimer on wxTimer: expiry reaches the owner as a wxEVT_TIMER event, and the
 * handler bound there calls the callback.
 */
#include "ui/feeds/view_timer.h"

#include <wx/timer.h>

namespace sonvela::ui {

namespace {
class ToolkitTimer final : public ViewTimer {
public:
    ToolkitTimer(wxEvtHandler& owner, std::function<void()> onFire) : m_timer(&owner) {
        // Binding by the timer's id lets several timers share one owner, each expiry running only
        // its own callback.
        owner.Bind(
            wxEVT_TIMER, [onFire = std::move(onFire)](wxTimerEvent&) { onFire(); }, m_timer.GetId());
    }
    void start(std::chrono::milliseconds interval, bool oneShot) override {
        m_timer.Start(static_cast<int>(interval.count()), oneShot ? wxTIMER_ONE_SHOT : wxTIMER_CONTINUOUS);
    }
    void stop() override { m_timer.Stop(); }
    bool running() const override { return m_timer.IsRunning(); }

private:
    wxTimer m_timer;
};
} // namespace

TimerFactory toolkitTimers() {
    return [](wxEvtHandler& owner, std::function<void()> onFire) -> std::unique_ptr<ViewTimer> {
        return std::make_unique<ToolkitTimer>(owner, std::move(onFire));
    };
}

} // namespace sonvela::ui
