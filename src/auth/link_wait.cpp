/*
 * Runs the server's blocking wait on its own thread and passes the result, empty after a time-out,
 * to the UI thread.
 */
#include "auth/link_wait.h"

#include "core/executor.h"
#include "platform/clock.h"

namespace sonvela::auth {

LinkWait::LinkWait(Executor& executor, std::shared_ptr<LoopbackServer> server,
                   std::chrono::milliseconds timeout, const platform::Clock& clock, CancelToken token,
                   Done done)
    : m_server(std::move(server)) {
    // Taken here, so time that passes before the thread runs counts.
    const auto deadline = clock.now() + timeout;
    // The executor and clock are captured by reference, so both must outlive this thread.
    m_thread = NamedThread("auth-link-wait", [&executor, &clock, server = m_server, deadline,
                                              token = std::move(token), done = std::move(done)]() mutable {
        auto result = server->waitForResultUntil(deadline, clock);
        if (token.isCancelled())
            return;
        // Checked again on the UI thread, since the token may be cancelled while the call is
        // queued.
        executor.postToUi([token, done = std::move(done), result = std::move(result)]() mutable {
            if (!token.isCancelled())
                done(std::move(result));
        });
    });
}

LinkWait::~LinkWait() {
    // Must come before the join, which could otherwise block until the deadline.
    m_server->cancelWait();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace sonvela::auth
