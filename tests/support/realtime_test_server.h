#pragma once
// A realtime server for tests: Beast on 127.0.0.1 with an ephemeral port, speaking the JSON
// commands and pushes of the realtime protocol (connect, subscribe with recovery from a kept
// history, unsubscribe, refresh, publications, pings, server-side subscriptions, disconnects).
// Every method is safe from the test thread; the server runs on its own thread.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sonvela::test {

class RealtimeTestServer {
public:
    /// What connect replies announce.
    struct ConnectSettings {
        std::uint32_t ping = 0;
        bool pong = false;
        bool expires = false;
        std::uint32_t ttl = 0;
    };
    /// Certificate and key files (PEM) for a wss server; empty for plain ws.
    struct Tls {
        std::string certificateFile;
        std::string keyFile;
    };

    RealtimeTestServer();
    explicit RealtimeTestServer(Tls tls);
    ~RealtimeTestServer();
    RealtimeTestServer(const RealtimeTestServer&) = delete;
    RealtimeTestServer& operator=(const RealtimeTestServer&) = delete;

    /// Listens on 127.0.0.1 on the port (0: a free one); returns the port.
    int start(int port = 0);
    void stop();
    /// "ws://127.0.0.1:<port>/connection/websocket" (wss with TLS).
    std::string url() const;

    // Behaviour for later commands.
    void setConnectSettings(ConnectSettings settings);
    /// Refresh replies announce this expiry.
    void setRefreshSettings(bool expires, std::uint32_t ttl);
    /// Channels every connection is subscribed to by the server (in connect replies).
    void setServerChannels(std::vector<std::string> channels);
    /// The next connect command gets this error.
    void failNextConnect(int code, const std::string& message, bool temporary = false);
    /// Every later connect command whose token this refuses gets error 101 "unauthorized"; called
    /// on the server's thread.
    void setTokenCheck(std::function<bool(const std::string& token)> check);
    /// The next refresh command gets this error.
    void failNextRefresh(int code, const std::string& message);
    /// Every subscribe to the channel gets this error until cleared with code 0.
    void failSubscribe(const std::string& channel, int code, const std::string& message = "refused");
    /// Starts the channel's history afresh under a new epoch, so recovery from before fails.
    void forgetHistory(const std::string& channel);

    // Actions on every open connection.
    /// Adds to the channel's history and pushes to the connections subscribed to it; the offset.
    std::uint64_t publish(const std::string& channel, const nlohmann::json& data);
    /// Sends a text frame as is.
    void sendRaw(const std::string& text);
    /// Starts a close handshake with the code and reason.
    void closeAll(int code, const std::string& reason);
    /// Cuts every TCP connection without a close frame.
    void dropAll();

    // Observation.
    /// Every command received, in order, optionally only those with this method member ("connect",
    /// "subscribe", …; "pong" for empty objects).
    std::vector<nlohmann::json> commands(const std::string& method = "") const;
    std::size_t accepted() const;
    std::size_t openConnections() const;
    /// Handshake headers of the latest connection.
    std::map<std::string, std::string> lastHeaders() const;
    /// The close code and reason of the client's latest close frame (0 when none came).
    std::pair<int, std::string> lastClientClose() const;
    /// Waits until `done` holds or the limit passes; true when it holds.
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace sonvela::test
