// The real WebSocket transport over Boost.Beast. Each start runs one io_context on its own
// network thread; every operation on the stream happens on that thread, and sends and closes
// from other threads are posted to it.
#include "realtime/websocket_transport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>

namespace sonvela::realtime {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

constexpr auto kCloseHandshakeLimit = std::chrono::seconds(2);
constexpr std::size_t kMaxCloseReason = 123;

/// Where one URL points.
struct Target {
    bool secure = false;
    std::string host;
    std::string port;
    std::string hostHeader;
    std::string path;
};

/// The parsed address, or the sentence saying why it cannot be used.
std::variant<Target, std::string> parseTarget(const std::string& url) {
    const auto sep = url.find("://");
    if (sep == std::string::npos)
        return std::string("the realtime address has no scheme");
    std::string scheme = url.substr(0, sep);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    Target t;
    if (scheme == "wss") {
        t.secure = true;
    } else if (scheme != "ws") {
        return std::string("the realtime address must start with wss://");
    }
    auto rest = url.substr(sep + 3);
    rest = rest.substr(0, rest.find('#'));
    const auto pathStart = rest.find_first_of("/?");
    const auto authority = rest.substr(0, pathStart);
    t.path = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
    if (t.path.front() == '?')
        t.path.insert(0, "/");
    if (authority.empty() || authority.find('@') != std::string::npos)
        return std::string("the realtime address has no usable host");
    std::string portText;
    if (authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos)
            return std::string("the realtime address has no usable host");
        t.host = authority.substr(1, close - 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::string("the realtime address has no usable host");
            portText = after.substr(1);
        }
    } else {
        const auto colon = authority.rfind(':');
        t.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            portText = authority.substr(colon + 1);
    }
    if (t.host.empty())
        return std::string("the realtime address has no usable host");
    if (portText.empty())
        portText = t.secure ? "443" : "80";
    if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), ::isdigit) ||
        std::stoi(portText) < 1 || std::stoi(portText) > 65535)
        return std::string("the realtime address has a bad port");
    t.port = portText;
    t.hostHeader = authority;
    return t;
}

/// One connection attempt and, when it opens, the connection.
class SessionBase {
public:
    SessionBase(const SocketHandlers& handlers, const TransportOptions& options, Target target,
                WebSocketTransport::Headers headers)
        : handlers(handlers), options(options), target(std::move(target)), headers(std::move(headers)),
          resolver(ioc), deadline(ioc), closeTimer(ioc) {}
    virtual ~SessionBase() = default;

    /// The network thread's body: runs until the attempt or connection has ended and been reported.
    void run() {
        begin();
        for (;;) {
            try {
                ioc.run();
                break;
            } catch (const std::exception& e) {
                spdlog::error("realtime: socket handler failed: {}", e.what());
                report(kAbnormalClose, e.what());
                abortAll();
            }
        }
        // An attempt that ended without any outcome still owes its owner one close notice.
        report(kAbnormalClose, "connection ended");
    }
    void send(std::string text) {
        net::post(ioc, [this, text = std::move(text)]() mutable { doSend(std::move(text)); });
    }
    void close(int code, std::string reason) {
        if (reason.size() > kMaxCloseReason)
            reason.resize(kMaxCloseReason);
        net::post(ioc, [this, code, reason = std::move(reason)] { doClose(code, reason); });
    }

protected:
    virtual void begin() = 0;
    virtual void doSend(std::string text) = 0;
    virtual void doClose(int code, const std::string& reason) = 0;
    virtual void abortAll() = 0;

    void report(int code, const std::string& reason) {
        if (reported)
            return;
        reported = true;
        if (handlers.onClose)
            handlers.onClose(code, reason);
    }

    const SocketHandlers& handlers;
    const TransportOptions& options;
    const Target target;
    const WebSocketTransport::Headers headers;
    net::io_context ioc;
    tcp::resolver resolver;
    net::steady_timer deadline;
    net::steady_timer closeTimer;
    bool reported = false;
};

template <bool Secure> class Session final : public SessionBase {
public:
    using Layer = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

    Session(const SocketHandlers& handlers, const TransportOptions& options, Target target,
            WebSocketTransport::Headers headers, ssl::context& tls)
        : SessionBase(handlers, options, std::move(target), std::move(headers)), ws(makeStream(tls)) {}

private:
    websocket::stream<Layer> makeStream(ssl::context& tls) {
        if constexpr (Secure) {
            return websocket::stream<Layer>(ioc, tls);
        } else {
            (void)tls;
            return websocket::stream<Layer>(ioc);
        }
    }

    void begin() override {
        if (!Secure && !options.allowPlainLoopback) {
            return fail("unencrypted realtime connections are not allowed");
        }
        deadline.expires_after(options.handshakeTimeout);
        deadline.async_wait([this](beast::error_code ec) {
            if (!ec && !opened)
                fail("the connection attempt timed out");
        });
        resolver.async_resolve(target.host, target.port,
                               [this](beast::error_code ec, tcp::resolver::results_type results) {
                                   onResolve(ec, std::move(results));
                               });
    }

    void onResolve(beast::error_code ec, tcp::resolver::results_type results) {
        if (finished)
            return;
        if (ec)
            return fail(ec.message());
        if constexpr (!Secure) {
            // Plain connections carry the access token in the clear: this computer only.
            for (const auto& entry : results) {
                if (!entry.endpoint().address().is_loopback())
                    return fail("unencrypted realtime connections are only allowed to this computer");
            }
        }
        beast::get_lowest_layer(ws).async_connect(
            results, [this](beast::error_code ec, const tcp::endpoint&) { onConnect(ec); });
    }

    void onConnect(beast::error_code ec) {
        if (finished)
            return;
        if (ec)
            return fail(ec.message());
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ec);
        if constexpr (Secure) {
            SSL* handle = ws.next_layer().native_handle();
            beast::error_code addressError;
            net::ip::make_address(target.host, addressError);
            if (addressError) {
                // A name: send it as SNI and require the certificate to match it.
                SSL_set_tlsext_host_name(handle, target.host.c_str());
                SSL_set1_host(handle, target.host.c_str());
            } else {
                X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), target.host.c_str());
            }
            ws.next_layer().set_verify_mode(ssl::verify_peer);
            ws.next_layer().async_handshake(ssl::stream_base::client, [this](beast::error_code ec) {
                if (finished)
                    return;
                if (ec)
                    return fail(ec.message());
                startHandshake();
            });
        } else {
            startHandshake();
        }
    }

    void startHandshake() {
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = options.handshakeTimeout;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws.set_option(timeouts);
        websocket::permessage_deflate deflate;
        deflate.client_enable = true;
        ws.set_option(deflate);
        ws.set_option(
            websocket::stream_base::decorator([headers = headers](websocket::request_type& request) {
                for (const auto& [name, value] : headers)
                    request.set(name, value);
            }));
        ws.async_handshake(target.hostHeader, target.path, [this](beast::error_code ec) {
            if (finished)
                return;
            if (ec)
                return fail(ec.message());
            deadline.cancel();
            opened = true;
            if (handlers.onOpen)
                handlers.onOpen();
            readNext();
        });
    }

    void readNext() {
        ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
            if (ec)
                return onReadEnded(ec);
            auto text = beast::buffers_to_string(buffer.data());
            buffer.consume(buffer.size());
            if (handlers.onMessage)
                handlers.onMessage(text);
            if (!finished)
                readNext();
        });
    }

    void onReadEnded(beast::error_code ec) {
        if (closing) {
            report(localCode, localReason);
        } else if (ec == websocket::error::closed) {
            report(ws.reason().code, std::string(ws.reason().reason.c_str()));
        } else {
            report(kAbnormalClose, ec.message());
        }
        abortAll();
    }

    void doSend(std::string text) override {
        if (!opened || closing || finished)
            return;
        outbox.push_back(std::move(text));
        if (outbox.size() == 1)
            writeNext();
    }

    void writeNext() {
        ws.text(true);
        ws.async_write(net::buffer(outbox.front()), [this](beast::error_code ec, std::size_t) {
            if (ec)
                return; // the read side reports the connection's end
            outbox.pop_front();
            if (closeAfterWrite) {
                outbox.clear();
                closeAfterWrite = false;
                startClose();
            } else if (!outbox.empty() && !closing) {
                writeNext();
            }
        });
    }

    void doClose(int code, const std::string& reason) override {
        if (finished || closing)
            return;
        closing = true;
        localCode = code;
        localReason = reason;
        if (!opened) {
            report(code, reason);
            return abortAll();
        }
        closeTimer.expires_after(kCloseHandshakeLimit);
        closeTimer.async_wait([this](beast::error_code ec) {
            if (!ec) {
                report(localCode, localReason);
                abortAll();
            }
        });
        if (!outbox.empty()) {
            closeAfterWrite = true;
        } else {
            startClose();
        }
    }

    void startClose() {
        websocket::close_reason why;
        why.code = static_cast<std::uint16_t>(localCode);
        why.reason = localReason.substr(0, kMaxCloseReason);
        ws.async_close(why, [this](beast::error_code) {
            report(localCode, localReason);
            abortAll();
        });
    }

    void fail(const std::string& why) {
        report(closing ? localCode : kAbnormalClose, closing ? localReason : why);
        abortAll();
    }

    void abortAll() override {
        if (finished)
            return;
        finished = true;
        deadline.cancel();
        closeTimer.cancel();
        resolver.cancel();
        beast::get_lowest_layer(ws).close();
    }

    websocket::stream<Layer> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> outbox;
    bool opened = false;
    bool closing = false;
    bool closeAfterWrite = false;
    bool finished = false;
    int localCode = kNormalClose;
    std::string localReason;
};

class BeastTransport final : public WebSocketTransport {
public:
    explicit BeastTransport(TransportOptions options)
        : options(std::move(options)), tls(ssl::context::tls_client) {
        SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION);
        beast::error_code ec;
        tls.set_default_verify_paths(ec);
        if (ec)
            spdlog::warn("realtime: couldn't load the system's certificate authorities: {}", ec.message());
        if (!this->options.extraCaFile.empty()) {
            tls.load_verify_file(this->options.extraCaFile, ec);
            if (ec)
                spdlog::warn("realtime: couldn't load the extra certificate authority: {}", ec.message());
        }
        tls.set_verify_mode(ssl::verify_peer);
    }
    ~BeastTransport() override { stop(); }

    void setHandlers(SocketHandlers h) override { handlers = std::move(h); }

    void configure(std::string u, Headers h) override {
        std::lock_guard lock(mutex);
        url = std::move(u);
        headers = std::move(h);
    }

    void start() override {
        if (thread.joinable())
            stop();
        std::lock_guard lock(mutex);
        auto parsed = parseTarget(url);
        if (auto* why = std::get_if<std::string>(&parsed)) {
            // Reported from a thread of its own like every other failed attempt.
            thread = std::thread([this, why = *why] {
                if (handlers.onClose)
                    handlers.onClose(kAbnormalClose, why);
            });
            return;
        }
        auto& target = std::get<Target>(parsed);
        if (target.secure) {
            current = std::make_shared<Session<true>>(handlers, options, std::move(target), headers, tls);
        } else {
            current = std::make_shared<Session<false>>(handlers, options, std::move(target), headers, tls);
        }
        thread = std::thread([session = current.get()] { session->run(); });
    }

    void stop() override {
        std::unique_lock lock(mutex);
        auto session = current;
        auto running = std::move(thread);
        lock.unlock();
        if (session)
            session->close(kNormalClose, kNormalCloseReason);
        if (running.joinable()) {
            if (running.get_id() == std::this_thread::get_id()) {
                running.detach(); // called from a handler: the thread ends by itself
                return;
            }
            running.join();
        }
        lock.lock();
        if (current == session)
            current.reset();
    }

    void send(const std::string& text) override {
        std::lock_guard lock(mutex);
        if (current)
            current->send(text);
    }

    void close(int code, const std::string& reason) override {
        std::lock_guard lock(mutex);
        if (current)
            current->close(code, reason);
    }

private:
    const TransportOptions options;
    ssl::context tls;
    SocketHandlers handlers;
    std::mutex mutex;
    std::string url;
    Headers headers;
    std::shared_ptr<SessionBase> current;
    std::thread thread;
};

} // namespace

std::unique_ptr<WebSocketTransport> makeBeastTransport(TransportOptions options) {
    return std::make_unique<BeastTransport>(std::move(options));
}

} // namespace sonvela::realtime
