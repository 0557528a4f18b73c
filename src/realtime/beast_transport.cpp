// The real WebSocket transport over Boost.Beast. Each start runs one io_context on its own
// network thread; every operation on the stream happens on that thread, and sends and closes
// from other threads are posted to it.
#include "realtime/websocket_transport.h"

#include "core/named_thread.h"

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
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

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

/// What a connection attempt shares with the transport that started it. The attempt itself
/// belongs to its network thread and is destroyed there, so a name look-up still running when the
/// attempt is given up ends on that thread, never on the one that stopped it; the transport
/// reaches the attempt only through here, under `mutex`, while it exists.
struct Link {
    std::mutex mutex;
    std::condition_variable changed;
    class SessionBase* session = nullptr; ///< null once the attempt is gone
    bool ended = false;                   ///< the loop has returned and the close notice is out
    bool finished = false;                ///< the attempt is destroyed; its thread is ending
    bool reported = false;                ///< the one close notice has been given
    bool silenced = false;                ///< given up: no handler runs for the attempt any more
};

/// One connection attempt and, when it opens, the connection.
class SessionBase {
public:
    SessionBase(const SocketHandlers& handlers, const TransportOptions& options, Target target,
                WebSocketTransport::Headers headers, Link& link)
        : handlers(handlers), options(options), target(std::move(target)), headers(std::move(headers)),
          link(link), resolver(ioc), deadline(ioc), closeTimer(ioc) {}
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
        // An attempt halted from outside still owes its owner one close notice.
        if (closing) {
            report(localCode, localReason);
        } else {
            report(kAbnormalClose, "connection ended");
        }
    }
    // Called with link.mutex held.
    void send(std::string text) {
        net::post(ioc, [this, text = std::move(text)]() mutable { doSend(std::move(text)); });
    }
    void close(int code, std::string reason, std::chrono::milliseconds handshakeLimit) {
        if (reason.size() > kMaxCloseReason)
            reason.resize(kMaxCloseReason);
        net::post(ioc, [this, code, reason = std::move(reason), handshakeLimit] {
            doClose(code, reason, handshakeLimit);
        });
    }
    /// Ends the io loop at once, whatever it is waiting for.
    void halt() { ioc.stop(); }

protected:
    virtual void begin() = 0;
    virtual void doSend(std::string text) = 0;
    virtual void doClose(int code, const std::string& reason, std::chrono::milliseconds handshakeLimit) = 0;
    virtual void abortAll() = 0;

    void report(int code, const std::string& reason) {
        {
            std::lock_guard lock(link.mutex);
            if (link.reported || link.silenced)
                return;
            link.reported = true;
        }
        if (handlers.onClose)
            handlers.onClose(code, reason);
    }
    bool heard() {
        std::lock_guard lock(link.mutex);
        return !link.silenced;
    }

    const SocketHandlers& handlers;
    const TransportOptions& options;
    const Target target;
    const WebSocketTransport::Headers headers;
    Link& link;
    net::io_context ioc;
    tcp::resolver resolver;
    net::steady_timer deadline;
    net::steady_timer closeTimer;
    bool closing = false;
    int localCode = kNormalClose;
    std::string localReason;
};

template <bool Secure> class Session final : public SessionBase {
public:
    using Layer = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

    Session(const SocketHandlers& handlers, const TransportOptions& options, Target target,
            WebSocketTransport::Headers headers, Link& link, ssl::context& tls)
        : SessionBase(handlers, options, std::move(target), std::move(headers), link), ws(makeStream(tls)) {}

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
        ws.async_handshake(response, target.hostHeader, target.path, [this](beast::error_code ec) {
            if (finished)
                return;
            if (ec)
                return fail(declinedText(ec));
            deadline.cancel();
            opened = true;
            if (handlers.onOpen && heard())
                handlers.onOpen();
            readNext();
        });
    }

    /// The failure's text, with the status line when the server answered the upgrade otherwise.
    std::string declinedText(beast::error_code ec) const {
        if (ec == websocket::error::upgrade_declined && response.result_int() != 0)
            return ec.message() + " (" + std::to_string(response.result_int()) + ")";
        return ec.message();
    }

    void readNext() {
        ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
            if (ec)
                return onReadEnded(ec);
            auto text = beast::buffers_to_string(buffer.data());
            buffer.consume(buffer.size());
            if (handlers.onMessage && heard())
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

    void doClose(int code, const std::string& reason, std::chrono::milliseconds handshakeLimit) override {
        if (finished || closing)
            return;
        closing = true;
        localCode = code;
        localReason = reason;
        if (!opened) {
            report(code, reason);
            return abortAll();
        }
        closeTimer.expires_after(handshakeLimit);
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

    // Beast keeps the stream's own handshake timer armed after a failed upgrade, so closing the
    // socket alone would leave the loop waiting out the whole handshake time-out: the loop is
    // stopped as well, and whatever is still pending is dropped with it.
    void abortAll() override {
        if (finished)
            return;
        finished = true;
        deadline.cancel();
        closeTimer.cancel();
        resolver.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
        halt();
    }

    websocket::stream<Layer> ws;
    websocket::response_type response;
    beast::flat_buffer buffer;
    std::deque<std::string> outbox;
    bool opened = false;
    bool closeAfterWrite = false;
    bool finished = false;
};

/// A network thread that was let go before it ended; joined once it has, or at the latest when
/// the transport goes.
struct Retired {
    NamedThread thread;
    std::shared_ptr<Link> link;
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
    ~BeastTransport() override {
        stop();
        // At exit every network thread is joined, one in a slow name look-up included; outside
        // the lock, since a late handler may still send.
        std::unique_lock lock(mutex);
        auto last = std::move(retired);
        lock.unlock();
        last.clear();
    }

    void setHandlers(SocketHandlers h) override { handlers = std::move(h); }

    void configure(std::string u, Headers h) override {
        std::lock_guard lock(mutex);
        url = std::move(u);
        headers = std::move(h);
    }

    void start() override {
        stop();
        std::lock_guard lock(mutex);
        reapRetired();
        auto link = std::make_shared<Link>();
        auto parsed = parseTarget(url);
        if (auto* why = std::get_if<std::string>(&parsed)) {
            // Reported from a thread of its own like every other failed attempt.
            link->reported = true;
            thread = NamedThread("realtime-socket", [this, why = *why, link] {
                if (handlers.onClose)
                    handlers.onClose(kAbnormalClose, why);
                endAttempt(*link);
                finishAttempt(*link);
            });
            current = std::move(link);
            return;
        }
        auto& target = std::get<Target>(parsed);
        std::unique_ptr<SessionBase> session;
        if (target.secure) {
            session =
                std::make_unique<Session<true>>(handlers, options, std::move(target), headers, *link, tls);
        } else {
            session =
                std::make_unique<Session<false>>(handlers, options, std::move(target), headers, *link, tls);
        }
        link->session = session.get();
        thread = NamedThread("realtime-socket", [session = std::move(session), link]() mutable {
            session->run();
            endAttempt(*link);
            session.reset();
            finishAttempt(*link);
        });
        current = std::move(link);
    }

    // Bounded whatever the connection is doing: a peer that never answers the close, or a name
    // look-up that hangs, holds the caller a few hundred milliseconds at most.
    void stop() override {
        std::unique_lock lock(mutex);
        auto link = std::move(current);
        auto running = std::move(thread);
        lock.unlock();
        if (!link)
            return;
        const bool fromHandler = running.id() == std::this_thread::get_id();
        {
            std::unique_lock linkLock(link->mutex);
            if (link->session)
                link->session->close(kNormalClose, kNormalCloseReason, kStopCloseLimit);
            if (!fromHandler && !link->changed.wait_for(linkLock, kStopLimit, [&] { return link->ended; })) {
                if (link->session)
                    link->session->halt();
                link->changed.wait_for(linkLock, kHaltLimit, [&] { return link->ended; });
            }
        }
        if (!fromHandler)
            giveUp(*link);
        lock.lock();
        retired.push_back(Retired{std::move(running), std::move(link)});
        reapRetired();
    }

    void send(const std::string& text) override {
        withSession([&](SessionBase& session) { session.send(text); });
    }

    void close(int code, const std::string& reason) override {
        withSession([&](SessionBase& session) { session.close(code, reason, kCloseHandshakeLimit); });
    }

private:
    static constexpr auto kStopCloseLimit = std::chrono::milliseconds(250);
    static constexpr auto kStopLimit = std::chrono::milliseconds(300);
    static constexpr auto kHaltLimit = std::chrono::milliseconds(100);

    template <typename Fn> void withSession(Fn fn) {
        std::unique_lock lock(mutex);
        auto link = current;
        lock.unlock();
        if (!link)
            return;
        std::lock_guard linkLock(link->mutex);
        if (link->session)
            fn(*link->session);
    }

    static void endAttempt(Link& link) {
        {
            std::lock_guard lock(link.mutex);
            link.ended = true;
            link.session = nullptr;
        }
        link.changed.notify_all();
    }

    static void finishAttempt(Link& link) {
        std::lock_guard lock(link.mutex);
        link.finished = true;
    }

    /// An attempt whose thread is still busy after the stop is left to finish on its own: nothing
    /// of it is heard any more, and its close notice is given here if it has not been.
    void giveUp(Link& link) {
        std::unique_lock lock(link.mutex);
        if (link.ended)
            return;
        spdlog::warn("realtime: the socket thread is busy; it will finish on its own");
        link.silenced = true;
        if (link.reported)
            return;
        link.reported = true;
        lock.unlock();
        if (handlers.onClose)
            handlers.onClose(kNormalClose, kNormalCloseReason);
    }

    /// Joins the let-go threads that have ended; `mutex` held.
    void reapRetired() {
        std::erase_if(retired, [](Retired& r) {
            if (r.thread.id() == std::this_thread::get_id())
                return false;
            {
                std::lock_guard lock(r.link->mutex);
                if (!r.link->finished)
                    return false;
            }
            r.thread.join();
            return true;
        });
    }

    const TransportOptions options;
    ssl::context tls;
    SocketHandlers handlers;
    std::mutex mutex;
    std::string url;
    Headers headers;
    std::shared_ptr<Link> current;
    NamedThread thread;
    std::vector<Retired> retired;
};

} // namespace

std::unique_ptr<WebSocketTransport> makeBeastTransport(TransportOptions options) {
    return std::make_unique<BeastTransport>(std::move(options));
}

} // namespace sonvela::realtime
