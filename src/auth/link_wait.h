#pragma once
// The wait for the browser to come back through the sign-in link. It can last many minutes, so it
// has a thread of its own instead of holding one of the pool's workers.

#include "auth/loopback_server.h"
#include "core/cancel_token.h"
#include "core/named_thread.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace sonvela {
class Executor;
}
namespace sonvela::platform {
class Clock;
}

namespace sonvela::auth {

class LinkWait {
public:
    using Done = std::function<void(std::optional<CallbackResult>)>;

    /// Starts waiting on `server` for `timeout` on `clock`; `done` runs on the UI thread unless
    /// `token` is cancelled first.
    LinkWait(Executor& executor, std::shared_ptr<LoopbackServer> server, std::chrono::milliseconds timeout,
             const platform::Clock& clock, CancelToken token, Done done);
    /// Cancels the server's wait and joins the thread.
    ~LinkWait();
    LinkWait(const LinkWait&) = delete;
    LinkWait& operator=(const LinkWait&) = delete;

private:
    std::shared_ptr<LoopbackServer> m_server;
    NamedThread m_thread;
};

} // namespace sonvela::auth
