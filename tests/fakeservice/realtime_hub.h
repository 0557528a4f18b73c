#pragma once
// The realtime side of the service: a loopback realtime server on which every connection is
// subscribed by the server to the member's own channel, and publications to it.

#include "core/result.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sonvela::test {
class RealtimeTestServer;
}

namespace sonvela::fakeservice {

/// The member's own channel: events meant for one member go there.
std::string memberChannel(const std::string& userId);

class RealtimeHub {
public:
    /// Connections are refused unless `tokenValid` holds for their token.
    RealtimeHub(std::string userId, std::function<bool(const std::string& token)> tokenValid);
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

private:
    std::string m_userId;
    std::unique_ptr<test::RealtimeTestServer> m_server;
};

} // namespace sonvela::fakeservice
