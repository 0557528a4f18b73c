#pragma once
// The WebSocket seam of the realtime client. One start makes one connection attempt on a network
// thread of the transport's own; every outcome of that attempt arrives through the handlers on
// that thread, and each attempt ends in exactly one close notice.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sonvela::realtime {

/// Close code the transport reports when a connection fails or is lost without a close frame.
inline constexpr int kAbnormalClose = 1006;
/// Close code and reason the client uses for its own ordinary closes.
inline constexpr int kNormalClose = 1000;
inline constexpr const char* kNormalCloseReason = "Normal closure";

/// What a transport reports, always on its network thread.
struct SocketHandlers {
    std::function<void(const std::string& text)> onMessage;
    std::function<void()> onOpen;
    /// The peer's close code and reason, the code and reason of our own close, or 1006 with the
    /// failure's text when the attempt failed or the connection was lost.
    std::function<void(int code, const std::string& reason)> onClose;
};

/// A client WebSocket that is re-used for every connection attempt.
class WebSocketTransport {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    virtual ~WebSocketTransport() = default;
    /// Sets the handlers; called once, before the first start.
    virtual void setHandlers(SocketHandlers handlers) = 0;
    /// Address and extra handshake headers for the next start.
    virtual void configure(std::string url, Headers headers) = 0;
    /// Begins one connection attempt on a new network thread and returns at once. No automatic
    /// reconnection: the owner decides whether to start again.
    virtual void start() = 0;
    /// Closes with 1000 "Normal closure" (or abandons a pending attempt); the close notice is
    /// delivered before it returns, within a few hundred milliseconds whatever the connection is
    /// doing. A network thread still busy then (a name look-up) is heard no more and is joined
    /// later, at the latest by the destructor. Nothing when idle. Must not be called from a handler.
    virtual void stop() = 0;
    /// Queues one text message; dropped when not open. Safe from any thread, handlers included.
    virtual void send(const std::string& text) = 0;
    /// Starts a close handshake with the code and reason, without waiting. Safe from any thread.
    virtual void close(int code, const std::string& reason) = 0;
};

/// Settings of the real transport.
struct TransportOptions {
    /// Allows plain "ws://" addresses, and only to this computer (the local profile).
    bool allowPlainLoopback = false;
    /// An extra certificate authority file (PEM) trusted besides the system's roots.
    std::string extraCaFile;
    /// How long the TCP, TLS and WebSocket handshakes may take together.
    std::chrono::milliseconds handshakeTimeout{60'000};
};

/// The real transport: Boost.Beast over Asio, TLS through OpenSSL with the peer's certificate
/// chain and host name verified, permessage-deflate when the server offers it.
std::unique_ptr<WebSocketTransport> makeBeastTransport(TransportOptions options = {});

} // namespace sonvela::realtime
