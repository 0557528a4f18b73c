/*
 * Words a lost answer for the log, the announcer and the caller, and times the pauses between
 * looks. The templates in the header drive it: sayChecking runs when the answer is lost,
 * afterPause before another look, and one of the two errors ends looks that never found the
 * change. Those errors carry the outcome in their code, which outcomeUnknown reads back, so code
 * and check must change together.
 */
#include "ui/sending/checked_send.h"

#include "a11y/announcer.h"
#include "kit/context_helpers.h"

#include <spdlog/spdlog.h>
#include <wx/app.h>
#include <wx/event.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace sonvela::ui {

StillWanted wantedWhile(CancelToken token) {
    return [token = std::move(token)] { return !token.isCancelled(); };
}

const char* checkingText(const Error& cause) {
    return cause.code == "timeout" ? kCheckingWhetherSent : kAnswerLostChecking;
}

void sayChecking(app::AppContext& context, const sdk::Request& request, const Error& cause) {
    spdlog::info("send: {} {} unanswered ({} {}); looking whether it went through", request.method,
                 request.path, cause.status, cause.code);
    kit::speak(context, checkingText(cause), a11y::kInterrupt);
}

void sayCheckGoesOn(app::AppContext& context, const Error& why) {
    spdlog::info("send: the look can't reach the service ({} {}); looking again", why.status, why.code);
    kit::speak(context, kCheckGoesOn, a11y::kQueue);
}

// Doubles from kFirstRetry: 0 failures give 1 s, 3 give 8 s, and 5 reach 32 s, cut to 30 s. The
// loop stops once the cap is reached, so a long outage can't overflow the wait.
std::chrono::milliseconds retryAfter(int failures) {
    std::chrono::milliseconds wait = kFirstRetry;
    for (int i = 0; i < failures && wait < kLongestRetry; ++i)
        wait *= 2;
    return std::min<std::chrono::milliseconds>(wait, kLongestRetry);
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
        // Declared before the timer so that it is destroyed after it, since the timer is bound on
        // this handler.
        wxEvtHandler owner;
        std::unique_ptr<ViewTimer> timer;
        std::shared_ptr<Pause> self;
    };
    auto pause = std::make_shared<Pause>();
    Pause* raw = pause.get();
    raw->self = std::move(pause);
    raw->timer = timers(raw->owner, [raw, then = std::move(then)] {
        // Taking self out ends the cycle that kept the pause alive; a second firing finds it empty
        // and does nothing.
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

namespace {

// How the lost answer is told: the words of the send's own failure, none for work from before.
std::string lostAnswer(const std::optional<Error>& cause) {
    if (!cause)
        return {};
    return cause->code == "timeout" ? "The service didn't answer in time" : "The service's answer was lost";
}

} // namespace

Error notReceivedError(const std::optional<Error>& cause) {
    const std::string lost = lostAnswer(cause);
    return Error{
        0, "not_received", lost.empty() ? "The service didn't get it" : lost + " and didn't get it", {}};
}

// After a time-out the message reads "The service didn't answer in time, and Sonvela couldn't find
// out whether it went through"; without a cause only the second half is said.
Error unknownOutcomeError(const std::optional<Error>& cause) {
    const std::string lost = lostAnswer(cause);
    const std::string unknown = "Sonvela couldn't find out whether it went through";
    return Error{0, "unknown", lost.empty() ? unknown : lost + ", and " + unknown, {}};
}

bool outcomeUnknown(const Error& error) {
    return error.code == "unknown";
}

std::string failureWords(const Error& error) {
    if (!outcomeUnknown(error))
        return error.message;
    return error.message + ". It may have gone out, so sending it again could send it twice";
}

} // namespace sonvela::ui
