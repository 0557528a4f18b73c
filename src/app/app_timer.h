#pragma once
// The main window's timers through a seam, so tests drive them with a manual clock instead of waiting.

#include <chrono>
#include <functional>
#include <memory>

namespace sonvela::app {

/// One timer whose tick runs on the UI thread.
class Timer {
public:
    virtual ~Timer() = default;
    /// Starts (or starts over) with the period; a one-shot timer stops after its tick.
    virtual void start(std::chrono::milliseconds period, bool repeating) = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

/// Makes a stopped timer that calls `tick` when it fires.
using TimerFactory = std::function<std::unique_ptr<Timer>(std::function<void()> tick)>;

/// Timers of the toolkit.
TimerFactory toolkitTimers();

} // namespace sonvela::app
