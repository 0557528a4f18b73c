#pragma once
// Timers of a screen behind a seam, so a test fires a 180 s poll at once.

#include <chrono>
#include <functional>
#include <memory>

class wxEvtHandler;

namespace sonvela::ui {

/// One timer owned by a screen; destroying it stops it.
class ViewTimer {
public:
    virtual ~ViewTimer() = default;
    virtual void start(std::chrono::milliseconds interval, bool oneShot) = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

/// Makes a timer whose expiry calls `onFire` on the UI thread.
using TimerFactory =
    std::function<std::unique_ptr<ViewTimer>(wxEvtHandler& owner, std::function<void()> onFire)>;

/// Real timers of the toolkit, bound on the owner by their own id.
TimerFactory toolkitTimers();

} // namespace sonvela::ui
