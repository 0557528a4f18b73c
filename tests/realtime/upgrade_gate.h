/*
 * Runs an accept loop on one thread of its own, and keeps each connection's state in a Link that
 * lives as long as a pending handler holds it. A request is read up to its blank line, counted and
 * given the next answer from the script; a forwarded one then becomes two byte pumps, one each
 * way. Since a single thread runs the handlers, Links need no lock; the script and the count are
 * shared with the test's thread, so one has a mutex and the other is atomic.
 */
#pragma once
// A loopback front for the realtime test server that answers each WebSocket upgrade as scripted:
// refused with an HTTP status, cut with a TCP reset, never answered, or passed through to the
// server behind it. Attempts after the script are passed through.

#include "core/named_thread.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace sonvela::realtime::testing {

class UpgradeGate {
public:
    enum class Answer { Decline503, Decline403, Reset, Hang, Forward };

    UpgradeGate(int forwardPort, std::deque<Answer> script)
        : forwardPort(forwardPort), script(std::move(script)) {
        namespace net = boost::asio;
        // Port 0 lets the system pick a free port, which port() reads back from the bound
        // acceptor.
        net::ip::tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
        acceptor.open(endpoint.protocol());
        acceptor.bind(endpoint);
        acceptor.listen();
        // An accept has to be pending before the thread starts, as run() returns at once when the
        // context has no work.
        accept();
        thread = NamedThread("upgrade-gate", [this] { ioc.run(); });
    }
    ~UpgradeGate() {
        // A pending accept would keep run() going, so the context is stopped before the join.
        // Handlers that never ran are destroyed with it and release their Links.
        ioc.stop();
        thread.join();
    }
    UpgradeGate(const UpgradeGate&) = delete;
    UpgradeGate& operator=(const UpgradeGate&) = delete;

    int port() const { return acceptor.local_endpoint().port(); }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port()) + "/connection/websocket"; }
    /// Upgrade requests seen so far.
    std::size_t attempts() const { return seen; }
    /// Answers later attempts this way until the script says otherwise.
    void then(Answer answer) {
        std::lock_guard lock(mutex);
        // Goes behind the answers still waiting and serves one attempt, as next() pops it.
        script.push_back(answer);
    }

private:
    using tcp = boost::asio::ip::tcp;

    // The client is on `in` and the server on `out`, which stays unconnected unless the answer is
    // Forward.
    struct Link : std::enable_shared_from_this<Link> {
        Link(boost::asio::io_context& ioc, tcp::socket in) : in(std::move(in)), out(ioc) {}
        tcp::socket in;
        tcp::socket out;
        std::string request;
        std::array<char, 4096> up{};
        std::array<char, 4096> down{};
    };

    void accept() {
        acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (ec)
                return;
            auto link = std::make_shared<Link>(ioc, std::move(socket));
            boost::asio::async_read_until(link->in, boost::asio::dynamic_buffer(link->request), "\r\n\r\n",
                                          [this, link](boost::system::error_code ec, std::size_t) {
                                              if (!ec)
                                                  answer(link);
                                          });
            // Accepts again right away, so a link that hangs doesn't hold up the next attempt.
            accept();
        });
    }

    Answer next() {
        std::lock_guard lock(mutex);
        if (script.empty())
            return Answer::Forward;
        auto a = script.front();
        script.pop_front();
        return a;
    }

    void answer(const std::shared_ptr<Link>& link) {
        // Counted before the answer is carried out, so a test can wait on attempts() even when no
        // answer will come.
        ++seen;
        switch (next()) {
        case Answer::Decline503:
            return decline(link, "503 Service Unavailable");
        case Answer::Decline403:
            return decline(link, "403 Forbidden");
        case Answer::Reset: {
            boost::system::error_code ignored;
            // Lingering for zero seconds makes close() send a reset instead of the usual orderly
            // end.
            link->in.set_option(boost::asio::socket_base::linger(true, 0), ignored);
            link->in.close(ignored);
            return;
        }
        case Answer::Hang:
            return holdOpen(link);
        case Answer::Forward:
            break;
        }
        link->out.async_connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                              static_cast<unsigned short>(forwardPort)),
                                [this, link](boost::system::error_code ec) {
                                    if (ec)
                                        return;
                                    // Reading up to the blank line may have picked up bytes beyond
                                    // it. The whole string is written, so they go along and none
                                    // are lost to the pumps.
                                    boost::asio::async_write(
                                        link->out, boost::asio::buffer(link->request),
                                        [this, link](boost::system::error_code ec, std::size_t) {
                                            if (ec)
                                                return;
                                            pump(link, link->in, link->out, link->up);
                                            pump(link, link->out, link->in, link->down);
                                        });
                                });
    }

    // The connection stays open after the refusal, as a keep-alive server leaves it.
    void decline(const std::shared_ptr<Link>& link, const std::string& status) {
        // async_write doesn't copy the bytes, so its handler holds the string until they are
        // written. The zero Content-Length tells the client that the refusal is complete although
        // the connection stays open.
        auto response = std::make_shared<std::string>(
            "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
        boost::asio::async_write(link->in, boost::asio::buffer(*response),
                                 [this, link, response](boost::system::error_code ec, std::size_t) {
                                     if (!ec)
                                         holdOpen(link);
                                 });
    }

    void holdOpen(const std::shared_ptr<Link>& link) {
        // Reads and drops whatever arrives. The pending read is what keeps the link alive, until
        // the client closes its side.
        link->in.async_read_some(boost::asio::buffer(link->up),
                                 [this, link](boost::system::error_code ec, std::size_t) {
                                     if (!ec)
                                         holdOpen(link);
                                 });
    }

    void pump(const std::shared_ptr<Link>& link, tcp::socket& from, tcp::socket& to,
              std::array<char, 4096>& buffer) {
        // The next read waits for the write to finish, so the buffer isn't overwritten while it is
        // being sent. The captured link keeps the three references valid, as they are its members.
        from.async_read_some(boost::asio::buffer(buffer),
                             [this, link, &from, &to, &buffer](boost::system::error_code ec, std::size_t n) {
                                 if (ec) {
                                     boost::system::error_code ignored;
                                     // This also ends the opposite pump's read on the same socket,
                                     // so both directions let go of the link and its sockets
                                     // close.
                                     to.shutdown(tcp::socket::shutdown_both, ignored);
                                     return;
                                 }
                                 boost::asio::async_write(to, boost::asio::buffer(buffer.data(), n),
                                                          [this, link, &from, &to, &buffer](
                                                              boost::system::error_code ec, std::size_t) {
                                                              if (!ec)
                                                                  pump(link, from, to, buffer);
                                                          });
                             });
    }

    const int forwardPort;
    std::mutex mutex;
    std::deque<Answer> script;
    std::atomic<std::size_t> seen{0};
    boost::asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    NamedThread thread;
};

} // namespace sonvela::realtime::testing
