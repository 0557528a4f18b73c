#pragma once
// A change whose answer was lost after it went out (out of time, a dropped connection, a gateway's
// 502, 503 or 504) may still have been made by the service. Before such a send is called failed the
// service is asked whether it holds it, so the member is never offered a send again that already
// went out, and a retry never doubles it. A look that gets no answer is never "not found": while the
// service cannot be reached the look waits and asks again, for as long as someone wants the outcome.
// While the answer is on its way a send that takes long is said to be still going (ui::AnswerWait).

#include "api/api_client.h"
#include "api/api_errors.h"
#include "context/app_context.h"
#include "context/send_mark.h"
#include "core/cancel_token.h"
#include "core/result.h"
#include "sdk/request.h"
#include "ui/sending/answer_wait.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace sonvela::ui {

/// Said once when a change's answer ran out of time, before the service is asked.
inline constexpr const char* kCheckingWhetherSent =
    "The service didn't answer in time; checking whether it went through";
/// Said once when a change's answer was lost otherwise (a dropped connection, a gateway's error).
inline constexpr const char* kAnswerLostChecking =
    "The service's answer was lost; checking whether it went through";
/// Said once when a look cannot reach the service: it goes on looking.
inline constexpr const char* kCheckGoesOn =
    "Sonvela can't reach the service; it goes on checking whether it went through";

/// What a look at the service found: the change made (the record its answer would have carried),
/// not made (empty), or an Error when the look itself got no usable answer.
template <typename T> using Found = Result<std::optional<T>>;
/// Asks the service once; calls its argument on the UI thread with what it found.
template <typename T> using Look = std::function<void(std::function<void(Found<T>)>)>;

/// Whether the outcome of a send is still wanted by someone: the looks go on while it holds and end
/// quietly, `done` unheard, once it does not. Asked on the UI thread; while it holds, the context the
/// send was made in is still there.
using StillWanted = std::function<bool()>;
/// Wanted while `token` is not cancelled (a page's token: wanted while the page stands).
StillWanted wantedWhile(CancelToken token);
/// Wanted while `owner` lives (what the context owns for the work: drafts, a kept record, a shelf
/// piece), so the outcome still lands once the page has gone, and never after the context.
template <typename Owner> StillWanted wantedWhile(std::weak_ptr<Owner> owner) {
    return [owner = std::move(owner)] { return !owner.expired(); };
}

/// Reads what the service holds of the place a send goes to; calls its argument on the UI thread.
using ReadMark = std::function<void(std::function<void(Result<app::SendMark>)>)>;

/// A look that counts only what is newer than what the service held as the send began.
template <typename T> struct MarkedLook {
    /// What the service held, from what the page listed; empty when the page had not loaded, and
    /// then `readMark` reads it before the send goes.
    std::optional<app::SendMark> mark;
    ReadMark readMark;
    /// The look for the send, given the mark.
    std::function<Look<T>(const app::SendMark&)> since;
};

/// Calls `then` with what the service held of the look's place: at once when the page listed it,
/// else once it is read.
template <typename T> void withMark(MarkedLook<T>& look, std::function<void(Result<app::SendMark>)> then) {
    if (look.mark)
        then(Result<app::SendMark>(*look.mark));
    else
        look.readMark(std::move(then));
}

/// The failure of a change the service turned out not to have: safe to send again. `cause` is the
/// send's own failure, when there was one in this run.
Error notReceivedError(const std::optional<Error>& cause = std::nullopt);
/// The failure of a change whose fate no look could learn: sending it again may double it.
Error unknownOutcomeError(const std::optional<Error>& cause = std::nullopt);

/// Whether a send's failure is unknownOutcomeError's.
bool outcomeUnknown(const Error& error);
/// A send's failure as said after "not sent: ", without its last stop: for an outcome no look
/// learnt, with a warning that sending it again could double it.
std::string failureWords(const Error& error);

/// What is said when `cause` (a send's failure) leaves its fate open: kCheckingWhetherSent for a
/// time-out, else kAnswerLostChecking.
const char* checkingText(const Error& cause);
/// Says checkingText(cause) and logs that `request`'s answer is being looked for.
void sayChecking(app::AppContext& context, const sdk::Request& request, const Error& cause);
/// Says kCheckGoesOn and logs why the look failed.
void sayCheckGoesOn(app::AppContext& context, const Error& why);

/// How many looks the service refuses (a failure other than its being unreachable) before the
/// outcome counts as unknown.
inline constexpr int kLooks = 3;
/// A look that does not find the change is made once more this long after: a service that was held
/// up (stopped, swamped) may answer the look before it takes the change sent ahead of it.
inline constexpr std::chrono::seconds kLookAgainAfter{3};
/// The wait before a look that failed is made again, doubling with each failure in a row up to
/// kLongestRetry.
inline constexpr std::chrono::seconds kFirstRetry{1};
inline constexpr std::chrono::seconds kLongestRetry{30};
/// The wait after `failures` looks in a row failed (0 for the first failure).
std::chrono::milliseconds retryAfter(int failures);

/// Runs `then` once, `wait` from now, on the UI thread: on a timer of `timers` (the toolkit's when
/// empty), at once where no application runs to fire one.
void afterPause(TimerFactory timers, std::chrono::milliseconds wait, std::function<void()> then);

namespace detail {

template <typename T> struct Settling {
    app::AppContext* context = nullptr;
    Look<T> look;
    StillWanted stillWanted;
    TimerFactory timers;
    std::optional<Error> cause;
    std::function<void(Result<T>)> done;
    int failuresInRow = 0;
    int refusals = 0;
    bool lookedAgain = false;
    std::shared_ptr<bool> toldCheckGoesOn; ///< shared by looks said as one
};

template <typename T> void lookFor(std::shared_ptr<Settling<T>> settling);

template <typename T> void lookLater(std::shared_ptr<Settling<T>> settling, std::chrono::milliseconds wait) {
    auto timers = settling->timers;
    afterPause(std::move(timers), wait, [settling = std::move(settling)]() mutable {
        if (settling->stillWanted())
            lookFor<T>(std::move(settling));
    });
}

template <typename T> void lookFor(std::shared_ptr<Settling<T>> settling) {
    auto look = settling->look; // the look may hold the last reference to what it calls back
    look([settling = std::move(settling)](Found<T> found) mutable {
        if (!settling->stillWanted()) // nobody is left to hear it
            return;
        if (found.ok()) {
            settling->failuresInRow = 0;
            if (found.value()) {
                settling->done(Result<T>(std::move(*found.value())));
            } else if (settling->lookedAgain) {
                settling->done(Result<T>(notReceivedError(settling->cause)));
            } else {
                settling->lookedAgain = true;
                lookLater<T>(std::move(settling), kLookAgainAfter);
            }
            return;
        }
        const Error& error = found.error();
        if (api::serviceUnreachable(error)) {
            if (!std::exchange(*settling->toldCheckGoesOn, true))
                sayCheckGoesOn(*settling->context, error);
        } else if (++settling->refusals >= kLooks) {
            settling->done(Result<T>(unknownOutcomeError(settling->cause)));
            return;
        }
        const auto wait = retryAfter(settling->failuresInRow++);
        lookLater<T>(std::move(settling), wait);
    });
}

template <typename T>
void settle(app::AppContext& context, Look<T> look, StillWanted stillWanted, TimerFactory timers,
            std::optional<Error> cause, std::function<void(Result<T>)> done,
            std::shared_ptr<bool> toldCheckGoesOn = nullptr) {
    auto settling = std::make_shared<Settling<T>>();
    settling->toldCheckGoesOn = toldCheckGoesOn ? std::move(toldCheckGoesOn) : std::make_shared<bool>(false);
    settling->context = &context;
    settling->look = std::move(look);
    settling->stillWanted = stillWanted ? std::move(stillWanted) : StillWanted([] { return true; });
    settling->timers = std::move(timers);
    settling->cause = std::move(cause);
    settling->done = std::move(done);
    if (settling->stillWanted())
        lookFor<T>(std::move(settling));
}

/// Sends `request` under `wait`, and settles a lost answer with `look`.
template <typename T>
void sendThenSettle(app::AppContext& context, sdk::Request request, std::shared_ptr<AnswerWait> wait,
                    TimerFactory timers, StillWanted stillWanted, Look<T> look,
                    std::function<void(Result<T>)> done) {
    sdk::Request described; // what the log names, without the body
    described.method = request.method;
    described.path = request.path;
    context.api->template call<T>(std::move(request), CancelToken(),
                                  [ctx = &context, described = std::move(described),
                                   timers = std::move(timers), wait = std::move(wait),
                                   stillWanted = std::move(stillWanted), look = std::move(look),
                                   done = std::move(done)](Result<T> reply) mutable {
                                      wait->answered();
                                      if (stillWanted && !stillWanted())
                                          return;
                                      if (reply.ok() || !api::mayHaveGoneThrough(reply.error())) {
                                          done(std::move(reply));
                                          return;
                                      }
                                      sayChecking(*ctx, described, reply.error());
                                      settle<T>(*ctx, std::move(look), std::move(stillWanted),
                                                std::move(timers), reply.error(), std::move(done));
                                  });
}

} // namespace detail

/// Settles a send whose post may have gone out and whose answer nobody heard (work kept from an
/// earlier run, or a page that finds a record posting): asks the service through `look` (made with
/// the mark kept from before the post) and calls `done` with the record found, notReceivedError
/// once two looks kLookAgainAfter apart got an answer without it, or unknownOutcomeError after
/// kLooks refusals. While the service cannot be reached it says kCheckGoesOn once and looks again
/// (retryAfter, on `timers`) for as long as `stillWanted` holds; once it does not, it ends without
/// calling `done`. Settles given one `toldCheckGoesOn` say kCheckGoesOn once between them. On the UI
/// thread.
template <typename T>
void settleSend(app::AppContext& context, Look<T> look, StillWanted stillWanted, TimerFactory timers,
                std::function<void(Result<T>)> done, std::shared_ptr<bool> toldCheckGoesOn = nullptr) {
    detail::settle<T>(context, std::move(look), std::move(stillWanted), std::move(timers), std::nullopt,
                      std::move(done), std::move(toldCheckGoesOn));
}

/// Sends a request that changes something, as ApiClient::call does, and settles it when its answer
/// is lost after it may have reached the service (api::mayHaveGoneThrough): says checkingText once
/// and settles it as settleSend does before `done` hears anything. Any other answer reaches `done`
/// unchanged. An answer that has not come after api::kStillSendingAfter is said once to be still
/// sending, to `watch`'s asker. The send goes out whoever is still there; `done` hears it only while
/// `stillWanted` holds.
template <typename T>
void sendChecked(app::AppContext& context, sdk::Request request, SendWatch watch, StillWanted stillWanted,
                 Look<T> look, std::function<void(Result<T>)> done) {
    sdk::Request described;
    described.method = request.method;
    described.path = request.path;
    TimerFactory timers = watch.timers;
    auto wait = AnswerWait::continued(context, described, std::move(watch));
    detail::sendThenSettle<T>(context, std::move(request), std::move(wait), std::move(timers),
                              std::move(stillWanted), std::move(look), std::move(done));
}

/// As above, with a look that counts only what is newer than what the service held as the send
/// began. Without a mark the mark is read first; a read that fails fails the send with the read's
/// error, plainly not sent (nothing went out). When `stillWanted` no longer holds once the mark
/// is read, nothing is sent.
template <typename T>
void sendChecked(app::AppContext& context, sdk::Request request, SendWatch watch, StillWanted stillWanted,
                 MarkedLook<T> look, std::function<void(Result<T>)> done) {
    if (look.mark) {
        sendChecked<T>(context, std::move(request), std::move(watch), std::move(stillWanted),
                       look.since(*look.mark), std::move(done));
        return;
    }
    sdk::Request described;
    described.method = request.method;
    described.path = request.path;
    TimerFactory timers = watch.timers;
    // One wait for the member from the press on: the read of the mark is part of the send.
    auto wait = AnswerWait::continued(context, described, std::move(watch));
    auto read = std::move(look.readMark);
    read([ctx = &context, request = std::move(request), wait = std::move(wait), timers = std::move(timers),
          stillWanted = std::move(stillWanted), since = std::move(look.since),
          done = std::move(done)](Result<app::SendMark> mark) mutable {
        if (stillWanted && !stillWanted()) {
            wait->answered();
            return;
        }
        if (!mark.ok()) {
            wait->answered();
            done(Result<T>(mark.error()));
            return;
        }
        detail::sendThenSettle<T>(*ctx, std::move(request), std::move(wait), std::move(timers),
                                  std::move(stillWanted), since(mark.value()), std::move(done));
    });
}

} // namespace sonvela::ui
