#include "ui/sending/answer_wait.h"

#include "a11y/announcer.h"
#include "api/still_sending.h"
#include "kit/context_helpers.h"
#include "kit/replies.h"

#include <spdlog/spdlog.h>
#include <wx/app.h>
#include <wx/event.h>

#include <string>
#include <utility>

namespace sonvela::ui {

struct AnswerWait::Timing {
    wxEvtHandler owner;                 ///< outlives the timer bound on it
    std::unique_ptr<ViewTimer> timer{}; ///< stopped and gone once the answer came
    app::AppContext* context = nullptr;
    CancelToken asker;
    std::function<bool()> shown;
    std::string what; ///< the request, for the log
    bool said = false;

    /// Says the notice once, while the page that sent stands and the send shows nowhere yet.
    void say(const char* why) {
        if (said || asker.isCancelled())
            return;
        said = true;
        if (shown && shown()) {
            spdlog::info("send: {} {}, but it shows already; nothing said", what, why);
            return;
        }
        spdlog::info("send: {} {}; said it is still sending", what, why);
        kit::speak(*context, api::kStillSendingText, a11y::kQueue);
    }
};

AnswerWait::AnswerWait(app::AppContext& context, const sdk::Request& request, SendWatch watch) {
    auto timers = watch.timers;
    if (!timers) {
        if (!wxTheApp) // nothing would ever fire it
            return;
        timers = toolkitTimers();
    }
    m_timing = std::make_shared<Timing>();
    m_timing->context = &context;
    m_timing->asker = watch.asker;
    m_timing->shown = std::move(watch.shown);
    m_timing->what = request.method + " " + request.path;
    // The asker's token says whether its page still stands, and with it the context the page lives in.
    m_timing->timer = timers(m_timing->owner, [timing = std::weak_ptr<Timing>(m_timing)] {
        if (const auto alive = timing.lock())
            alive->say(
                ("unanswered after " + std::to_string(api::kStillSendingAfter.count()) + " ms").c_str());
    });
    m_timing->timer->start(api::kStillSendingAfter, true);
}

AnswerWait::~AnswerWait() {
    // A send dropped unanswered off the UI thread (a pool that stopped) ends its timer on that thread.
    if (m_timing && m_timing->timer)
        kit::runOnUi([timing = std::move(m_timing)] { timing->timer.reset(); });
}

void AnswerWait::answered() {
    if (m_timing)
        m_timing->timer.reset();
}

void AnswerWait::stalled() {
    if (m_timing && m_timing->timer) {
        m_timing->say("stands still");
        m_timing->timer.reset();
    }
}

std::shared_ptr<AnswerWait> AnswerWait::continued(app::AppContext& context, const sdk::Request& request,
                                                  SendWatch watch) {
    if (watch.begun)
        return std::move(watch.begun);
    return std::make_shared<AnswerWait>(context, request, std::move(watch));
}

} // namespace sonvela::ui
