#include "auth/link_wait.h"

#include "core/executor.h"

namespace sonvela::auth {

LinkWait::LinkWait(Executor& executor, std::shared_ptr<LoopbackServer> server,
                   std::chrono::milliseconds timeout, CancelToken token, Done done)
    : m_server(std::move(server)) {
    m_thread = NamedThread("auth-link-wait", [&executor, server = m_server, timeout, token = std::move(token),
                                              done = std::move(done)]() mutable {
        auto result = server->waitForResult(timeout);
        if (token.isCancelled())
            return;
        executor.postToUi([token, done = std::move(done), result = std::move(result)]() mutable {
            if (!token.isCancelled())
                done(std::move(result));
        });
    });
}

LinkWait::~LinkWait() {
    m_server->cancelWait();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace sonvela::auth
