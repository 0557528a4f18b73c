#pragma once
// The small HTTP server on 127.0.0.1 that the sign-in link returns to for one attempt. It takes the
// first result the browser brings back and hands it to the one thread that waits for it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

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
    /// Blocks until a result is there, the wait is cancelled or the time-out passes.
    std::optional<CallbackResult> waitForResult(std::chrono::milliseconds timeout);
    /// Wakes every waiter; later waits return at once.
    void cancelWait();
    /// Cancels the wait, stops serving and joins the server thread; never on the server's own threads.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// The page that reads tokens from the address fragment and posts them back with the state value
/// of its own address and the nonce.
std::string finishingPage(const std::string& nonce);

} // namespace sonvela::auth
