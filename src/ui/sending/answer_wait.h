#pragma once
// A send the member waits on says once that it is still going when its answer has not come after
// api::kStillSendingAfter, as a stalled upload does, so a slow answer is not heard as nothing having
// happened. One wait covers every step of a send (an upload's create, parts and complete, then the
// post), and says nothing once the send shows where it went (a message listed by a live event). The
// wait belongs to the send, not to its page: it ends with the answer, and its timer lives on an
// owner of its own, so a page that goes first leaves no timer on a window that is gone.

#include "core/cancel_token.h"
#include "sdk/request.h"
#include "ui/feeds/view_timer.h"

#include <functional>
#include <memory>

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class AnswerWait;

/// Who hears that a send is still going, and the timers its wait runs on.
struct SendWatch {
    /// The notice is said only while this is not cancelled: the token of the page that sent.
    CancelToken asker;
    /// Empty: the toolkit's, or none where no application runs to fire them.
    TimerFactory timers;
    /// True once the send shows where it went (its message listed): nothing is said then. Empty:
    /// only the answer ends the wait.
    std::function<bool()> shown{};
    /// The wait of the send's earlier steps (an upload before its post), which the later ones go on
    /// with: the member waits on the whole send, and hears of it once.
    std::shared_ptr<AnswerWait> begun{};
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
    /// A step of the send stands still (an upload's bytes stopped): said now, unless said already.
    void stalled();

    /// The wait `watch` goes on with (its `begun`), else a new one for `request`.
    static std::shared_ptr<AnswerWait> continued(app::AppContext& context, const sdk::Request& request,
                                                 SendWatch watch);

private:
    struct Timing; ///< the owner the timer is bound on, and the timer
    std::shared_ptr<Timing> m_timing;
};

} // namespace sonvela::ui
