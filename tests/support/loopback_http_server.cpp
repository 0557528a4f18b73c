#include "support/loopback_http_server.h"
#include "core/named_thread.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace sonvela::test {

struct LoopbackHttpServer::Impl {
    httplib::Server server;
    NamedThread thread;
};

LoopbackHttpServer::LoopbackHttpServer() : m_impl(std::make_unique<Impl>()) {}

LoopbackHttpServer::~LoopbackHttpServer() {
    stop();
}

httplib::Server& LoopbackHttpServer::server() {
    return m_impl->server;
}

int LoopbackHttpServer::start() {
    m_port = m_impl->server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("loopback server: bind failed");
    m_impl->thread = NamedThread("test-http", [this] { m_impl->server.listen_after_bind(); });
    // A stop that comes before the accept loop has begun would be missed and leave it running.
    while (!m_impl->server.is_running())
        std::this_thread::yield();
    // stop() before the listening loop has begun would be lost and the join would never return.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_impl->server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void LoopbackHttpServer::stop() {
    if (!m_impl->thread.joinable())
        return;
    m_impl->server.stop();
    m_impl->thread.join();
}

std::string LoopbackHttpServer::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace sonvela::test
