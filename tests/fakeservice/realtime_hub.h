#pragma once
// The realtime side of the service: a loopback realtime server on which every connection is
// subscribed by the server to the member's own channel, and publications to it. It behaves as a
// real one: it pings, checks tokens and their expiry, keeps a bounded history and closes clients
// that send commands out of order.

#include "core/result.h"
#include "support/realtime_test_server.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sonvela::fakeservice {

/// The member's own channel: events meant for one member go there.
std::string memberChannel(const std::string& userId);

class RealtimeHub {
public:
    using TokenCheck = std::function<test::RealtimeTestServer::TokenVerdict(const std::string& token)>;
    /// Connections and refreshes are judged by `check`.
    RealtimeHub(std::string userId, TokenCheck check);
    ~RealtimeHub();
    RealtimeHub(const RealtimeHub&) = delete;
    RealtimeHub& operator=(const RealtimeHub&) = delete;

    /// Listens on 127.0.0.1 on the port (0: a free one); the port taken.
    Result<int> start(int port);
    void stop();

    /// Publishes to the member's channel; the publication's offset.
    std::uint64_t publishToMember(const nlohmann::json& data);
    /// Publishes to any channel.
    std::uint64_t publish(const std::string& channel, const nlohmann::json& data);
    /// Connections that are open now.
    std::size_t openConnections() const;
    /// Valid tokens expire for the realtime server after at most this many seconds (0: their own
    /// lifetime).
    void setTokenLifetime(std::uint32_t seconds);
    /// The server itself, for the control endpoints.
    test::RealtimeTestServer& server();

private:
    std::string m_userId;
    std::atomic<std::uint32_t> m_tokenLifetime{0};
    std::unique_ptr<test::RealtimeTestServer> m_server;
};

} // namespace sonvela::fakeservice
