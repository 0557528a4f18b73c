#include "ui/sending/checked_send.h"

#include "a11y/announcer.h"
#include "kit/context_helpers.h"

#include <spdlog/spdlog.h>
#include <wx/app.h>
#include <wx/event.h>

#include <memory>
#include <utility>

namespace sonvela::ui {

void sayChecking(app::AppContext& context, const sdk::Request& request) {
    spdlog::info("send: {} {} unanswered in time; looking whether it went through", request.method,
                 request.path);
    kit::speak(context, kCheckingWhetherSent, a11y::kInterrupt);
}

void afterPause(TimerFactory timers, std::chrono::milliseconds wait, std::function<void()> then) {
    if (!timers) {
        if (!wxTheApp) { // nothing would ever fire it
            then();
            return;
        }
        timers = toolkitTimers();
    }
    // Keeps itself until its timer fires, and goes only after the timer's own callback has returned.
    struct Pause {
        wxEvtHandler owner;
        std::unique_ptr<ViewTimer> timer;
        std::shared_ptr<Pause> self;
    };
    auto pause = std::make_shared<Pause>();
    Pause* raw = pause.get();
    raw->self = std::move(pause);
    raw->timer = timers(raw->owner, [raw, then = std::move(then)] {
        auto self = std::move(raw->self);
        if (!self)
            return;
        then();
        if (wxTheApp)
            wxTheApp->CallAfter([self = std::move(self)] {});
        else // no later turn to let it go in: kept rather than taken apart inside its own callback
            raw->self = std::move(self);
    });
    raw->timer->start(wait, true);
}

Error notReceivedError() {
    return Error{0, "not_received", "The service didn't answer in time and didn't get it", {}};
}

Error unknownOutcomeError() {
    return Error{0,
                 "unknown",
                 "The service didn't answer in time, and Sonvela couldn't find out whether it went through",
                 {}};
}

} // namespace sonvela::ui
