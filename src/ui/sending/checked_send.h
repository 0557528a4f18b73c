#pragma once
// A change whose answer never came (its exchange ran out of time) may still have been made by the
// service. Before such a send is called failed the service is asked whether it went through, so the
// member is never offered a send again that already went out, and a retry never doubles it. While
// the answer is on its way a send that takes long is said to be still going (ui::AnswerWait).

#include "api/api_client.h"
#include "api/api_errors.h"
#include "context/app_context.h"
#include "core/cancel_token.h"
#include "core/result.h"
#include "sdk/request.h"
#include "ui/sending/answer_wait.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace sonvela::ui {

/// Said once when a change's answer is late, before the service is asked.
inline constexpr const char* kCheckingWhetherSent =
    "The service didn't answer in time; checking whether it went through";

/// What a look at the service found: the change made (the record its answer would have carried),
/// not made (empty), or an Error when the look itself got no usable answer.
template <typename T> using Found = Result<std::optional<T>>;
/// Asks the service once; calls its argument on the UI thread with what it found.
template <typename T> using Look = std::function<void(std::function<void(Found<T>)>)>;

/// The failure of a change the service turned out not to have: safe to send again.
Error notReceivedError();
/// The failure of a change whose fate no look could learn: sending it again may double it.
Error unknownOutcomeError();

/// Says kCheckingWhetherSent and logs that `request`'s answer is being looked for.
void sayChecking(app::AppContext& context, const sdk::Request& request);

/// How many times a look that gets no answer is asked again before the outcome counts as unknown.
inline constexpr int kLooks = 3;
/// A look that does not find the change is made once more this long after: a service that was held
/// up (stopped, swamped) may answer the look before it takes the change sent ahead of it.
inline constexpr std::chrono::seconds kLookAgainAfter{3};

/// Runs `then` once, `wait` from now, on the UI thread: on a timer of `timers` (the toolkit's when
/// empty), at once where no application runs to fire one.
void afterPause(TimerFactory timers, std::chrono::milliseconds wait, std::function<void()> then);

namespace detail {

template <typename T>
void lookFor(std::shared_ptr<Look<T>> look, int left, bool lookedAgain, CancelToken token,
             TimerFactory timers, std::function<void(Result<T>)> done) {
    (*look)([look, left, lookedAgain, token, timers, done = std::move(done)](Found<T> found) mutable {
        if (token.isCancelled()) // the asker has gone, as it would have for the answer itself
            return;
        if (found.ok()) {
            if (found.value()) {
                done(Result<T>(std::move(*found.value())));
            } else if (!lookedAgain) {
                afterPause(timers, kLookAgainAfter, [look, left, token, timers, done]() mutable {
                    lookFor<T>(std::move(look), left, true, std::move(token), std::move(timers),
                               std::move(done));
                });
            } else {
                done(Result<T>(notReceivedError()));
            }
            return;
        }
        if (left > 1)
            lookFor<T>(std::move(look), left - 1, lookedAgain, std::move(token), std::move(timers),
                       std::move(done));
        else
            done(Result<T>(unknownOutcomeError()));
    });
}

} // namespace detail

/// Sends a request that changes something, as ApiClient::call does. An answer that has not come
/// after api::kStillSendingAfter is said once to be still sending, to `watch`'s asker. When its
/// answer does not come in time, says so once and asks the service through `look` before `done`
/// hears anything: a change that was made is a success with the record found, one that two looks
/// kLookAgainAfter apart (on `watch`'s timers) did not find is notReceivedError, and one that no look
/// could settle is unknownOutcomeError. Any other answer
/// reaches `done` unchanged. The looks go out whatever `token` says; `done` hears them only while it
/// is not cancelled.
template <typename T>
void sendChecked(app::AppContext& context, sdk::Request request, CancelToken token, SendWatch watch,
                 Look<T> look, std::function<void(Result<T>)> done) {
    sdk::Request described; // what the log names, without the body
    described.method = request.method;
    described.path = request.path;
    TimerFactory timers = watch.timers;
    auto wait = std::make_shared<AnswerWait>(context, described, std::move(watch));
    context.api->template call<T>(std::move(request), token,
                                  [ctx = &context, described = std::move(described), token,
                                   timers = std::move(timers), wait = std::move(wait),
                                   look = std::make_shared<Look<T>>(std::move(look)),
                                   done = std::move(done)](Result<T> reply) mutable {
                                      wait->answered();
                                      if (reply.ok() || !api::mayHaveGoneThrough(reply.error())) {
                                          done(std::move(reply));
                                          return;
                                      }
                                      sayChecking(*ctx, described);
                                      detail::lookFor<T>(std::move(look), kLooks, false, std::move(token),
                                                         std::move(timers), std::move(done));
                                  });
}

} // namespace sonvela::ui
