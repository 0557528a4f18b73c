/*
 * Gives code under test timers that run on a shared manual clock. The factory hands each timer to
 * its caller and keeps a raw pointer in one list; advance() steps the clock from deadline to
 * deadline and runs the callbacks on the calling thread. An Entry removes itself from the list
 * when destroyed, so this object must outlive its timers and factories.
 */
#pragma once
// Timers that fire only when the test moves a manual clock forward, in deadline order.

#include "app/app_timer.h"
#include "support/manual_clock.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sonvela::test {

class ManualTimers {
public:
    explicit ManualTimers(ManualClock& clock) : m_clock(clock) {}

    app::TimerFactory factory() {
        return [this](std::function<void()> tick) -> std::unique_ptr<app::Timer> {
            auto timer = std::make_unique<Entry>(*this, std::move(tick));
            m_timers.push_back(timer.get());
            return timer;
        };
    }

    /// Moves the clock forward, firing every timer that falls due on the way at its own time.
    void advance(std::chrono::milliseconds by) {
        const auto end = m_clock.now() + by;
        for (;;) {
            // Searched afresh each round, because a callback may start, stop, create or destroy
            // timers. On equal deadlines the timer created first wins.
            Entry* next = nullptr;
            for (auto* timer : m_timers)
                if (timer->deadline && *timer->deadline <= end &&
                    (!next || *timer->deadline < *next->deadline))
                    next = timer;
            if (!next)
                break;
            m_clock.advance(*next->deadline - m_clock.now());
            // Rescheduled before the callback, so a stop() or start() inside it has the last word.
            // Counting from the old deadline keeps the beat: a 100 ms timer under advance(250)
            // fires at 100 and 200.
            if (next->repeating)
                next->deadline = *next->deadline + next->period;
            else
                next->deadline.reset();
            next->tick();
        }
        m_clock.advance(end - m_clock.now());
    }

private:
    struct Entry final : app::Timer {
        Entry(ManualTimers& owner, std::function<void()> t) : owner(owner), tick(std::move(t)) {}
        ~Entry() override { std::erase(owner.m_timers, this); }
        void start(std::chrono::milliseconds p, bool r) override {
            period = p;
            repeating = r;
            deadline = owner.m_clock.now() + p;
        }
        void stop() override { deadline.reset(); }
        bool running() const override { return deadline.has_value(); }

        ManualTimers& owner;
        std::function<void()> tick;
        std::chrono::milliseconds period{0};
        bool repeating = false;
        std::optional<std::chrono::steady_clock::time_point> deadline;
    };

    ManualClock& m_clock;
    std::vector<Entry*> m_timers;
};

} // namespace sonvela::test
