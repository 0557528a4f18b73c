#include "support/realtime_test_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace sonvela::test {

namespace {
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using nlohmann::json;
} // namespace

struct RealtimeTestServer::Impl {
    struct History {
        std::string epoch;
        std::uint64_t top = 0;
        std::vector<std::pair<std::uint64_t, json>> publications;
    };

    class Session : public std::enable_shared_from_this<Session> {
    public:
        explicit Session(Impl& impl) : impl(impl) {}
        virtual ~Session() = default;
        virtual void run() = 0;
        virtual void sendText(std::string text) = 0;
        virtual void closeWith(int code, const std::string& reason) = 0;
        virtual void drop() = 0;

        void handleText(const std::string& text);
        bool subscribedTo(const std::string& channel) const { return channels.count(channel) > 0; }

    protected:
        void onOpen();
        void onEnd();
        Impl& impl;
        std::set<std::string> channels;
        bool counted = false;

    private:
        void handleCommand(const json& command);
        json recover(const std::string& channel, const json& request);
        void reply(const json& id, const char* method, json result) {
            sendText(json{{"id", id}, {method, std::move(result)}}.dump());
        }
        void replyError(const json& id, int code, const std::string& message, bool temporary = false) {
            json error{{"code", code}, {"message", message}};
            if (temporary)
                error["temporary"] = true;
            sendText(json{{"id", id}, {"error", std::move(error)}}.dump());
        }
    };

    template <bool Secure> class SessionOf;

    Tls tls;
    net::io_context ioc;
    std::optional<ssl::context> sslContext;
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    ConnectSettings connectSettings;
    std::function<bool(const std::string&)> tokenCheck;
    bool refreshExpires = false;
    std::uint32_t refreshTtl = 0;
    std::vector<std::string> serverChannels;
    std::deque<json> connectErrors;
    std::deque<json> refreshErrors;
    std::map<std::string, std::pair<int, std::string>> subscribeErrors;
    std::map<std::string, History> history;
    int epochs = 0;
    std::vector<json> received;
    std::size_t acceptedCount = 0;
    std::size_t openCount = 0;
    std::map<std::string, std::string> headers;
    std::pair<int, std::string> clientClose{0, ""};

    // Io thread only.
    std::set<std::shared_ptr<Session>> sessions;

    History& historyOf(const std::string& channel) {
        auto& h = history[channel];
        if (h.epoch.empty())
            h.epoch = "epoch-" + std::to_string(++epochs);
        return h;
    }
    void touched() { changed.notify_all(); }
    void accept();
    template <typename Fn> void forEachSession(Fn fn) {
        net::post(ioc, [this, fn] {
            auto copy = sessions;
            for (const auto& s : copy)
                fn(*s);
        });
    }
};

template <bool Secure>
class RealtimeTestServer::Impl::SessionOf final : public RealtimeTestServer::Impl::Session {
public:
    using Layer = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

    SessionOf(Impl& impl, tcp::socket socket) : Session(impl), ws(makeStream(std::move(socket))) {}

    void run() override {
        if constexpr (Secure) {
            ws.next_layer().async_handshake(ssl::stream_base::server,
                                            [self = shared()](beast::error_code ec) {
                                                if (ec)
                                                    return self->onEnd();
                                                self->readRequest();
                                            });
        } else {
            readRequest();
        }
    }

    void sendText(std::string text) override {
        if (!open)
            return;
        outbox.push_back(std::move(text));
        if (outbox.size() == 1)
            writeNext();
    }

    void closeWith(int code, const std::string& reason) override {
        if (!open || closing)
            return;
        closing = true;
        websocket::close_reason why;
        why.code = static_cast<std::uint16_t>(code);
        why.reason = reason;
        ws.async_close(why, [self = shared()](beast::error_code) { self->finish(); });
    }

    void drop() override {
        beast::error_code ec;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws).close();
    }

private:
    websocket::stream<Layer> makeStream(tcp::socket socket) {
        if constexpr (Secure) {
            return websocket::stream<Layer>(beast::tcp_stream(std::move(socket)), *impl.sslContext);
        } else {
            return websocket::stream<Layer>(beast::tcp_stream(std::move(socket)));
        }
    }
    std::shared_ptr<SessionOf> shared() { return std::static_pointer_cast<SessionOf>(shared_from_this()); }

    void readRequest() {
        http::async_read(
            ws.next_layer(), buffer, request, [self = shared()](beast::error_code ec, std::size_t) {
                if (ec || !websocket::is_upgrade(self->request))
                    return self->onEnd();
                {
                    std::lock_guard lock(self->impl.mutex);
                    self->impl.headers.clear();
                    for (const auto& field : self->request)
                        self->impl.headers[std::string(field.name_string())] = std::string(field.value());
                }
                websocket::permessage_deflate deflate;
                deflate.server_enable = true;
                self->ws.set_option(deflate);
                self->ws.async_accept(self->request, [self](beast::error_code ec) {
                    if (ec)
                        return self->onEnd();
                    self->open = true;
                    self->onOpen();
                    self->readNext();
                });
            });
    }

    void readNext() {
        buffer.consume(buffer.size());
        ws.async_read(buffer, [self = shared()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (ec == websocket::error::closed) {
                    std::lock_guard lock(self->impl.mutex);
                    self->impl.clientClose = {self->ws.reason().code,
                                              std::string(self->ws.reason().reason.c_str())};
                }
                return self->finish();
            }
            self->handleText(beast::buffers_to_string(self->buffer.data()));
            self->readNext();
        });
    }

    void writeNext() {
        ws.text(true);
        ws.async_write(net::buffer(outbox.front()), [self = shared()](beast::error_code ec, std::size_t) {
            if (ec)
                return;
            self->outbox.pop_front();
            if (!self->outbox.empty())
                self->writeNext();
        });
    }

    void finish() {
        if (!open)
            return;
        open = false;
        onEnd();
    }

    websocket::stream<Layer> ws;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    std::deque<std::string> outbox;
    bool open = false;
    bool closing = false;
};

void RealtimeTestServer::Impl::Session::onOpen() {
    std::lock_guard lock(impl.mutex);
    ++impl.openCount;
    counted = true;
    impl.touched();
}

void RealtimeTestServer::Impl::Session::onEnd() {
    auto self = shared_from_this();
    impl.sessions.erase(self);
    std::lock_guard lock(impl.mutex);
    if (counted)
        --impl.openCount;
    counted = false;
    impl.touched();
}

void RealtimeTestServer::Impl::Session::handleText(const std::string& text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        auto command = json::parse(line, nullptr, false);
        if (!command.is_object())
            continue;
        {
            std::lock_guard lock(impl.mutex);
            impl.received.push_back(command);
            impl.touched();
        }
        handleCommand(command);
    }
}

json RealtimeTestServer::Impl::Session::recover(const std::string& channel, const json& request) {
    // Called with impl.mutex held.
    auto& h = impl.historyOf(channel);
    json result{{"recoverable", true}, {"epoch", h.epoch}, {"offset", h.top}};
    if (request.is_object() && request.value("recover", false)) {
        const auto epoch = request.value("epoch", std::string());
        const auto offset = request.value("offset", std::uint64_t{0});
        result["was_recovering"] = true;
        json publications = json::array();
        if (epoch == h.epoch && offset <= h.top) {
            result["recovered"] = true;
            for (const auto& [o, data] : h.publications)
                if (o > offset)
                    publications.push_back({{"data", data}, {"offset", o}});
        } else {
            result["recovered"] = false;
        }
        result["publications"] = std::move(publications);
    }
    return result;
}

void RealtimeTestServer::Impl::Session::handleCommand(const json& command) {
    if (command.empty())
        return; // a pong
    const auto id = command.value("id", json(0));
    std::unique_lock lock(impl.mutex);
    if (auto it = command.find("connect"); it != command.end()) {
        if (!impl.connectErrors.empty()) {
            auto error = impl.connectErrors.front();
            impl.connectErrors.pop_front();
            lock.unlock();
            return sendText(json{{"id", id}, {"error", error}}.dump());
        }
        if (impl.tokenCheck && !impl.tokenCheck(it->value("token", std::string()))) {
            lock.unlock();
            return replyError(id, 101, "unauthorized");
        }
        const auto& s = impl.connectSettings;
        json result{{"client", "test-client"}, {"version", "test"}};
        if (s.ping)
            result["ping"] = s.ping;
        if (s.pong)
            result["pong"] = true;
        if (s.expires) {
            result["expires"] = true;
            result["ttl"] = s.ttl;
        }
        json subs = json::object();
        const json asked = it->value("subs", json::object());
        for (const auto& channel : impl.serverChannels) {
            channels.insert(channel);
            subs[channel] = recover(channel, asked.value(channel, json::object()));
        }
        if (!subs.empty())
            result["subs"] = std::move(subs);
        lock.unlock();
        return reply(id, "connect", std::move(result));
    }
    if (auto it = command.find("subscribe"); it != command.end()) {
        const auto channel = it->value("channel", std::string());
        if (auto e = impl.subscribeErrors.find(channel); e != impl.subscribeErrors.end()) {
            auto [code, message] = e->second;
            lock.unlock();
            return replyError(id, code, message);
        }
        if (!channels.insert(channel).second) {
            lock.unlock();
            return replyError(id, 105, "already subscribed");
        }
        auto result = recover(channel, *it);
        lock.unlock();
        return reply(id, "subscribe", std::move(result));
    }
    if (auto it = command.find("unsubscribe"); it != command.end()) {
        channels.erase(it->value("channel", std::string()));
        lock.unlock();
        return reply(id, "unsubscribe", json::object());
    }
    if (command.contains("refresh")) {
        if (!impl.refreshErrors.empty()) {
            auto error = impl.refreshErrors.front();
            impl.refreshErrors.pop_front();
            lock.unlock();
            return sendText(json{{"id", id}, {"error", error}}.dump());
        }
        json result{{"expires", impl.refreshExpires}};
        if (impl.refreshExpires)
            result["ttl"] = impl.refreshTtl;
        lock.unlock();
        return reply(id, "refresh", std::move(result));
    }
}

void RealtimeTestServer::Impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec)
            return;
        {
            std::lock_guard lock(mutex);
            ++acceptedCount;
            touched();
        }
        std::shared_ptr<Session> session;
        if (sslContext) {
            session = std::make_shared<SessionOf<true>>(*this, std::move(socket));
        } else {
            session = std::make_shared<SessionOf<false>>(*this, std::move(socket));
        }
        sessions.insert(session);
        session->run();
        accept();
    });
}

RealtimeTestServer::RealtimeTestServer() : RealtimeTestServer(Tls{}) {}

RealtimeTestServer::RealtimeTestServer(Tls tls) : impl(std::make_unique<Impl>()) {
    impl->tls = std::move(tls);
    if (!impl->tls.certificateFile.empty()) {
        impl->sslContext.emplace(ssl::context::tls_server);
        impl->sslContext->use_certificate_chain_file(impl->tls.certificateFile);
        impl->sslContext->use_private_key_file(impl->tls.keyFile, ssl::context::pem);
    }
}

RealtimeTestServer::~RealtimeTestServer() {
    stop();
}

int RealtimeTestServer::start(int port) {
    tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    impl->acceptor.open(endpoint.protocol());
    impl->acceptor.set_option(net::socket_base::reuse_address(true));
    impl->acceptor.bind(endpoint);
    impl->acceptor.listen();
    impl->port = impl->acceptor.local_endpoint().port();
    impl->accept();
    impl->thread = std::thread([this] { impl->ioc.run(); });
    return impl->port;
}

void RealtimeTestServer::stop() {
    if (!impl->thread.joinable())
        return;
    net::post(impl->ioc, [this] {
        beast::error_code ec;
        impl->acceptor.close(ec);
        auto copy = impl->sessions;
        for (const auto& s : copy)
            s->drop();
        impl->sessions.clear();
    });
    // Give the drops a moment to run their handlers, then end the loop.
    net::post(impl->ioc, [this] { impl->ioc.stop(); });
    impl->thread.join();
}

std::string RealtimeTestServer::url() const {
    return std::string(impl->sslContext ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(impl->port) +
           "/connection/websocket";
}

void RealtimeTestServer::setConnectSettings(ConnectSettings settings) {
    std::lock_guard lock(impl->mutex);
    impl->connectSettings = settings;
}

void RealtimeTestServer::setRefreshSettings(bool expires, std::uint32_t ttl) {
    std::lock_guard lock(impl->mutex);
    impl->refreshExpires = expires;
    impl->refreshTtl = ttl;
}

void RealtimeTestServer::setServerChannels(std::vector<std::string> channels) {
    std::lock_guard lock(impl->mutex);
    impl->serverChannels = std::move(channels);
}

void RealtimeTestServer::failNextConnect(int code, const std::string& message, bool temporary) {
    std::lock_guard lock(impl->mutex);
    json error{{"code", code}, {"message", message}};
    if (temporary)
        error["temporary"] = true;
    impl->connectErrors.push_back(std::move(error));
}

void RealtimeTestServer::setTokenCheck(std::function<bool(const std::string& token)> check) {
    std::lock_guard lock(impl->mutex);
    impl->tokenCheck = std::move(check);
}

void RealtimeTestServer::failNextRefresh(int code, const std::string& message) {
    std::lock_guard lock(impl->mutex);
    impl->refreshErrors.push_back(json{{"code", code}, {"message", message}});
}

void RealtimeTestServer::failSubscribe(const std::string& channel, int code, const std::string& message) {
    std::lock_guard lock(impl->mutex);
    if (code == 0) {
        impl->subscribeErrors.erase(channel);
    } else {
        impl->subscribeErrors[channel] = {code, message};
    }
}

void RealtimeTestServer::forgetHistory(const std::string& channel) {
    std::lock_guard lock(impl->mutex);
    auto& h = impl->history[channel];
    h.publications.clear();
    h.epoch = "epoch-" + std::to_string(++impl->epochs);
}

std::uint64_t RealtimeTestServer::publish(const std::string& channel, const json& data) {
    std::uint64_t offset;
    {
        std::lock_guard lock(impl->mutex);
        auto& h = impl->historyOf(channel);
        offset = ++h.top;
        h.publications.emplace_back(offset, data);
    }
    auto text = json{{"push", {{"channel", channel}, {"pub", {{"data", data}, {"offset", offset}}}}}}.dump();
    impl->forEachSession([channel, text](Impl::Session& s) {
        if (s.subscribedTo(channel))
            s.sendText(text);
    });
    return offset;
}

void RealtimeTestServer::sendRaw(const std::string& text) {
    impl->forEachSession([text](Impl::Session& s) { s.sendText(text); });
}

void RealtimeTestServer::closeAll(int code, const std::string& reason) {
    impl->forEachSession([code, reason](Impl::Session& s) { s.closeWith(code, reason); });
}

void RealtimeTestServer::dropAll() {
    impl->forEachSession([](Impl::Session& s) { s.drop(); });
}

std::vector<json> RealtimeTestServer::commands(const std::string& method) const {
    std::lock_guard lock(impl->mutex);
    if (method.empty())
        return impl->received;
    std::vector<json> out;
    for (const auto& c : impl->received) {
        if (method == "pong" ? c.empty() : c.contains(method))
            out.push_back(c);
    }
    return out;
}

std::size_t RealtimeTestServer::accepted() const {
    std::lock_guard lock(impl->mutex);
    return impl->acceptedCount;
}

std::size_t RealtimeTestServer::openConnections() const {
    std::lock_guard lock(impl->mutex);
    return impl->openCount;
}

std::map<std::string, std::string> RealtimeTestServer::lastHeaders() const {
    std::lock_guard lock(impl->mutex);
    return impl->headers;
}

std::pair<int, std::string> RealtimeTestServer::lastClientClose() const {
    std::lock_guard lock(impl->mutex);
    return impl->clientClose;
}

bool RealtimeTestServer::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock lock(impl->mutex);
        impl->changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace sonvela::test
