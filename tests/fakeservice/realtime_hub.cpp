/*
 * Ties a realtime test server to one member. The constructor sets the member's channel, the
 * namespaces and a token check that wraps the caller's own, start turns a thrown failure into an
 * error result, and the remaining methods pass through to the server.
 */
#include "fakeservice/realtime_hub.h"

#include "support/realtime_test_server.h"

#include <algorithm>
#include <exception>

namespace sonvela::fakeservice {

std::string memberChannel(const std::string& userId) {
    return "user:" + userId;
}

RealtimeHub::RealtimeHub(std::string userId, TokenCheck check)
    : m_userId(std::move(userId)), m_server(std::make_unique<test::RealtimeTestServer>()) {
    m_server->setServerChannels({memberChannel(m_userId)});
    m_server->setNamespaces({{"feed", "game", "hangout"}, {"user"}});
    // A short lifetime, when set, stands in for the session's own, so refreshes come soon.
    m_server->setTokenCheck([this, check = std::move(check)](const std::string& token) {
        auto verdict = check(token);
        // Read at each check, so a new limit counts from the next connect or refresh.
        const auto cap = m_tokenLifetime.load();
        // With a limit of 36, a lifetime of 3600 becomes 36, one of 20 stays, and a token without
        // a lifetime gets 36. Refused tokens pass unchanged.
        if (verdict.kind == test::RealtimeTestServer::TokenVerdict::Kind::Valid && cap > 0)
            verdict.ttl = std::min(verdict.ttl.value_or(cap), cap);
        return verdict;
    });
}

void RealtimeHub::setTokenLifetime(std::uint32_t seconds) {
    m_tokenLifetime = seconds;
}

RealtimeHub::~RealtimeHub() {
    // The token check uses this object, so the server stops before the members go.
    stop();
}

Result<int> RealtimeHub::start(int port) {
    try {
        return m_server->start(port);
    } catch (const std::exception& e) {
        return Error{0, "listen", "The realtime server can't listen on port " + std::to_string(port),
                     e.what()};
    }
}

void RealtimeHub::stop() {
    m_server->stop();
}

std::uint64_t RealtimeHub::publishToMember(const nlohmann::json& data) {
    return m_server->publish(memberChannel(m_userId), data);
}

std::uint64_t RealtimeHub::publish(const std::string& channel, const nlohmann::json& data) {
    return m_server->publish(channel, data);
}

std::size_t RealtimeHub::openConnections() const {
    return m_server->openConnections();
}

test::RealtimeTestServer& RealtimeHub::server() {
    return *m_server;
}

} // namespace sonvela::fakeservice
