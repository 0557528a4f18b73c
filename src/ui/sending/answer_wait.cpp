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
};

AnswerWait::AnswerWait(app::AppContext& context, const sdk::Request& request, SendWatch watch) {
    auto timers = watch.timers;
    if (!timers) {
        if (!wxTheApp) // nothing would ever fire it
            return;
        timers = toolkitTimers();
    }
    m_timing = std::make_shared<Timing>();
    // The asker's token says whether its page still stands, and with it the context the page lives in.
    m_timing->timer = timers(
        m_timing->owner, [ctx = &context, asker = watch.asker, what = request.method + " " + request.path] {
            if (asker.isCancelled())
                return;
            spdlog::info("send: {} unanswered after {} ms; said it is still sending", what,
                         api::kStillSendingAfter.count());
            kit::speak(*ctx, api::kStillSendingText, a11y::kQueue);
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

} // namespace sonvela::ui
