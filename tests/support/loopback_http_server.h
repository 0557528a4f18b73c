#pragma once
// A real HTTP server on 127.0.0.1 with an ephemeral port, for tests that talk to a service.
// Routes are registered on server() before start(); the server runs on its own thread.

#include <memory>
#include <string>

namespace httplib { class Server; }

namespace sonvela::test {

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    httplib::Server& server();
    /// Binds to 127.0.0.1 on a free port and starts serving; returns the port.
    int start();
    void stop();
    int port() const { return m_port; }
    /// "http://127.0.0.1:<port>"
    std::string url() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
};

} // namespace sonvela::test
