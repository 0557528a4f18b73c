#pragma once
// The small HTTP server on 127.0.0.1 that the sign-in link returns to for one attempt. It takes the
// first result the browser brings back and hands it to the one thread that waits for it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace sonvela::platform {
class Clock;
}

namespace sonvela::auth {

/// What the browser brought back: a code alone, an error with its description, or tokens.
struct CallbackResult {
    std::string code;
    std::string accessToken;
    std::string refreshToken;
    int expiresIn = 0;
    std::string error;
    std::string errorDescription;
};

/// The ports the redirect address may use, tried in order.
struct LoopbackPorts {
    int first = 48300;
    int last = 48309;
};

class LoopbackServer {
public:
    explicit LoopbackServer(LoopbackPorts ports = {});
    /// Stops the server and joins its thread.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    /// Binds 127.0.0.1 on the first free port and starts serving; false when every port is taken or
    /// the server stopped before it served.
    bool listenOnLoopback();
    /// The address the e-mail's link should return to: the callback with this attempt's state value,
    /// which every visit and the finishing page's post must bring back.
    std::string loopbackRedirectUri() const;
    /// The bound port, 0 before listening.
    int port() const;
    /// Blocks until a result is there, the wait is cancelled or the time-out passes on `clock`
    /// (null: the system clock), which is read at least every 200 ms.
    std::optional<CallbackResult> waitForResult(std::chrono::milliseconds timeout,
                                                const platform::Clock* clock = nullptr);
    /// The same until `deadline` on `clock`, taken by the caller before the wait starts.
    std::optional<CallbackResult> waitForResultUntil(std::chrono::steady_clock::time_point deadline,
                                                     const platform::Clock& clock);
    /// Wakes every waiter; later waits return at once.
    void cancelWait();
    /// Tells the browser's page how the sign-in ended (after the code exchange and the address
    /// check), then cancels the wait. Until then, or without it, the page says no outcome.
    void finish(bool signedIn);
    /// Cancels the wait, stops serving and joins the server thread; never on the server's own threads.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// The page that reads tokens from the address fragment and posts them back with the state value
/// of its own address and the nonce, then waits for the outcome as the waiting page does.
std::string finishingPage(const std::string& nonce);
/// The page a code is answered with: "Finishing sign-in…" until Sonvela says how it ended.
std::string waitingPage();

} // namespace sonvela::auth
