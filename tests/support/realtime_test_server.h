#pragma once
// A realtime server for tests: Beast on 127.0.0.1 with an ephemeral port, speaking the JSON
// commands and pushes of the realtime protocol as a real server does: connect with token checks
// and expiry, subscribe with recovery from a bounded history, unsubscribe, refresh, pings that
// expect pongs, server-side subscriptions, namespaces, and the closes a real server makes for
// commands out of order. Every method is safe from the test thread; the server runs on its own.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sonvela::test {

class RealtimeTestServer {
public:
    /// What connect replies announce. The server pings every `ping` seconds (or the interval set
    /// by `setPingInterval`) once a connection is connected; 0 means no pings.
    struct ConnectSettings {
        std::uint32_t ping = 25;
        bool pong = true;
        bool expires = false;
        std::uint32_t ttl = 0;
    };
    /// Certificate and key files (PEM) for a wss server; empty for plain ws.
    struct Tls {
        std::string certificateFile;
        std::string keyFile;
    };
    /// What the token check says of a token.
    struct TokenVerdict {
        enum class Kind { Valid, Expired, Invalid };
        Kind kind = Kind::Valid;
        /// Seconds until a valid token expires; none when it does not.
        std::optional<std::uint32_t> ttl;
    };
    /// Which channels a client may subscribe itself: the namespace is the text before the first
    /// ":" (empty without one).
    struct Namespaces {
        /// Namespaces a client may subscribe; empty allows every one that is not server-side.
        std::set<std::string> client;
        /// Namespaces only the server subscribes to (a client's subscribe gets 103).
        std::set<std::string> server;
    };
    /// How much history each channel keeps.
    struct HistoryLimits {
        std::size_t size = 100;
        std::chrono::milliseconds ttl = std::chrono::minutes(10);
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

    // Behaviour for later commands and connections.
    void setConnectSettings(ConnectSettings settings);
    ConnectSettings connectSettings() const;
    /// How often pings really go out (the reply still announces whole seconds); 0 for the
    /// announced interval.
    void setPingInterval(std::chrono::milliseconds interval);
    /// How long after a ping a client that wants pongs may stay silent before it is closed with
    /// 3012 "no pong".
    void setPongTimeout(std::chrono::milliseconds timeout);
    /// A server that stops pinging (false) or starts again.
    void setPinging(bool on);
    /// Refresh replies announce this expiry when the token check gives none.
    void setRefreshSettings(bool expires, std::uint32_t ttl);
    /// Channels every connection is subscribed to by the server (in connect replies).
    void setServerChannels(std::vector<std::string> channels);
    void setNamespaces(Namespaces namespaces);
    void setHistoryLimits(HistoryLimits limits);
    HistoryLimits historyLimits() const;
    /// Frames for one connection are held this long and then sent together as one frame, one
    /// object per line, as a server that batches its writes does; 0 sends each at once.
    void setWriteDelay(std::chrono::milliseconds delay);
    /// The next connect command gets this error.
    void failNextConnect(int code, const std::string& message, bool temporary = false);
    /// Judges the token of every later connect and refresh (called on the server's thread):
    /// invalid or empty tokens close the connection with 3500 "invalid token", expired ones get
    /// error 109. Without a check every non-empty token is valid without expiry.
    void setTokenCheck(std::function<TokenVerdict(const std::string& token)> check);
    /// The next refresh command gets this error.
    void failNextRefresh(int code, const std::string& message);
    /// Every subscribe to the channel gets this error until cleared with code 0.
    void failSubscribe(const std::string& channel, int code, const std::string& message = "refused");
    /// Subscribes to the channel are taken but left unanswered while `on`, as by a server slow to
    /// answer; what was left stays unanswered.
    void holdSubscribes(const std::string& channel, bool on);
    /// Forgets the channel's kept publications; the stream keeps its epoch and offset, so a
    /// client behind the top cannot recover.
    void forgetHistory(const std::string& channel);
    /// Starts the channel's stream afresh under a new epoch, so no recovery from before works.
    void changeEpoch(const std::string& channel);

    // Actions on every open connection.
    /// Adds to the channel's history and pushes to the connections subscribed to it; the offset.
    std::uint64_t publish(const std::string& channel, const nlohmann::json& data);
    /// Sends a text frame as is.
    void sendRaw(const std::string& text);
    /// Starts a close handshake with the code and reason.
    void closeAll(int code, const std::string& reason);
    /// Cuts every TCP connection without a close frame.
    void dropAll();
    /// Ends the channel's subscription on every connection holding it, with an unsubscribe push.
    void pushUnsubscribe(const std::string& channel, int code, const std::string& reason = "unsubscribed");
    /// Tells every connection why with a disconnect push, then closes with the same code.
    void pushDisconnect(int code, const std::string& reason);

    // Observation.
    /// Every command received, in order, optionally only those with this method member ("connect",
    /// "subscribe", …; "pong" for empty objects).
    std::vector<nlohmann::json> commands(const std::string& method = "") const;
    /// Every frame sent to clients, in order, as sent.
    std::vector<std::string> sentFrames() const;
    std::size_t accepted() const;
    std::size_t openConnections() const;
    /// How many open connections hold each channel, subscribed by the client or by the server; a
    /// channel nobody holds is left out. A count is taken before the reply that confirms the
    /// subscription goes out, so whatever is published once it shows reaches that connection.
    std::map<std::string, std::size_t> channelHolders() const;
    /// Pings sent so far.
    std::size_t pingsSent() const;
    /// Handshake headers of the latest connection.
    std::map<std::string, std::string> lastHeaders() const;
    /// The close code and reason of the client's latest close frame (0 when none came).
    std::pair<int, std::string> lastClientClose() const;
    /// The code and reason of the server's latest close (0 when none).
    std::pair<int, std::string> lastServerClose() const;
    /// Waits until `done` holds or the limit passes; true when it holds.
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

/// The close codes a real server uses (reconnecting ones below 3500, terminal ones from it).
namespace closes {
inline constexpr int kShutdown = 3001;
inline constexpr int kExpired = 3005;
inline constexpr int kInsufficientState = 3010;
inline constexpr int kNoPong = 3012;
inline constexpr int kInvalidToken = 3500;
inline constexpr int kBadRequest = 3501;
} // namespace closes

} // namespace sonvela::test
