#pragma once

#include "core/cancel_token.h"
#include "core/named_thread.h"
#include "core/result.h"

#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace sonvela {

/// The outcome of a job whose work threw. The core's Result carries an "internal" Error; a library
/// with a result type of its own specialises this beside that type.
template <typename Outcome> struct ThrownWork {
    static Outcome outcome(const std::string& what) requires isResult<Outcome> {
        return Outcome(internalError(what));
    }
};

/// Whether a job's outcome type can tell that its work threw.
template <typename Outcome> inline constexpr bool canCarryThrow = requires(const std::string& what) {
    { ThrownWork<Outcome>::outcome(what) } -> std::same_as<Outcome>;
};

/// The shared worker pool: blocking work runs on its threads, outcomes come back to the UI thread.
class Executor {
public:
    using Task = std::function<void()>;
    using UiPost = std::function<void(Task)>;

    /// Starts `threads` workers; `uiPost` queues a task for the UI thread and is safe from any thread.
    Executor(UiPost uiPost, std::size_t threads);
    /// Drops queued tasks unrun and joins the workers; must not run on a worker.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    /// Queues a task for a worker; dropped silently once the pool is stopping.
    void post(Task task);
    /// Queues a task for the UI thread.
    void postToUi(Task task);

    /// Runs `work` on a worker and hands its outcome to `done` on the UI thread, unless the token is
    /// cancelled when the work ends or when the UI thread reaches it. The work runs even when the
    /// token was cancelled before a worker reached it: a delete or a removal made with a page's token
    /// still goes out when the page closes, only its answer is dropped. Work that throws still
    /// completes, with the failure ThrownWork gives for its outcome type, so its caller always hears back.
    template <typename Work, typename Done> void run(CancelToken token, Work work, Done done) {
        post([this, token, work = std::move(work), done = std::move(done)]() mutable {
            using Outcome = std::invoke_result_t<Work&>;
            auto outcome = invokeWork<Outcome>(work);
            if (token.isCancelled())
                return;
            postToUi([token, done = std::move(done), outcome = std::move(outcome)]() mutable {
                if (token.isCancelled())
                    return;
                done(std::move(outcome));
            });
        });
    }

private:
    template <typename Outcome, typename Work> static Outcome invokeWork(Work& work) {
        static_assert(canCarryThrow<Outcome>,
                      "a job's outcome must be able to carry a failure: specialise ThrownWork for it");
        try {
            return work();
        } catch (const std::exception& e) {
            logThrown(e.what());
            return ThrownWork<Outcome>::outcome(e.what());
        } catch (...) {
            logThrown(nullptr);
            return ThrownWork<Outcome>::outcome("non-standard exception");
        }
    }
    static void logThrown(const char* what);
    void workerLoop();

    UiPost m_uiPost;
    std::vector<NamedThread> m_workers;
    std::deque<Task> m_tasks;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_stopping = false;
};

} // namespace sonvela
