#pragma once
// A send the member waits on says once that it is still going when its answer has not come after
// api::kStillSendingAfter, as a stalled upload does, so a slow answer is not heard as nothing having
// happened. The wait belongs to the send, not to its page: it ends with the answer, and its timer
// lives on an owner of its own, so a page that goes first leaves no timer on a window that is gone.

#include "core/cancel_token.h"
#include "sdk/request.h"
#include "ui/feeds/view_timer.h"

#include <memory>

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Who hears that a send is still going, and the timers its wait runs on.
struct SendWatch {
    /// The notice is said only while this is not cancelled: the token of the page that sent.
    CancelToken asker;
    /// Empty: the toolkit's, or none where no application runs to fire them.
    TimerFactory timers;
};

/// The wait for one send's answer, started when it is made, on the UI thread.
class AnswerWait {
public:
    /// Says api::kStillSendingText once when the wait runs out before `answered`, and logs `request`.
    AnswerWait(app::AppContext& context, const sdk::Request& request, SendWatch watch);
    ~AnswerWait();
    AnswerWait(const AnswerWait&) = delete;
    AnswerWait& operator=(const AnswerWait&) = delete;

    /// The answer came, whatever it says: nothing more is said. On the UI thread.
    void answered();

private:
    struct Timing; ///< the owner the timer is bound on, and the timer
    std::shared_ptr<Timing> m_timing;
};

} // namespace sonvela::ui
