#include "support/realtime_test_server.h"
#include "core/named_thread.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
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
using SteadyClock = std::chrono::steady_clock;

// These codes travel in the error object of a reply and leave the connection open, unlike the
// closes:: codes, which end it.
constexpr int kUnknownChannel = 102;
constexpr int kPermissionDenied = 103;
constexpr int kMethodNotFound = 104;
constexpr int kAlreadySubscribed = 105;
constexpr int kTokenExpired = 109;

// "news:sport" gives "news"; a channel without a colon has the empty namespace.
std::string namespaceOf(const std::string& channel) {
    const auto colon = channel.find(':');
    return colon == std::string::npos ? std::string() : channel.substr(0, colon);
}

/// Whole seconds for the connect reply's "ping", at least one.
std::uint32_t announcedSeconds(std::chrono::milliseconds interval) {
    // The cast truncates: 2500 ms is announced as 2, and 300 ms would become 0 without the minimum
    // below.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval).count();
    return static_cast<std::uint32_t>(std::max<std::int64_t>(1, seconds));
}
} // namespace

struct RealtimeTestServer::Impl {
    // One stored publication: the offset serves recovery, the time serves the age limit in trim().
    struct Kept {
        std::uint64_t offset;
        json data;
        SteadyClock::time_point at;
    };
    // The stream of one channel, kept whether or not someone is subscribed. Publications lie in
    // rising offset order. top is the offset of the newest one made in this epoch and stays as it
    // is when old entries are trimmed away.
    struct History {
        std::string epoch;
        std::uint64_t top = 0;
        std::deque<Kept> publications;
    };

    // The protocol half of a connection, independent of the stream type; SessionOf adds the
    // transport for plain and TLS sockets. Its methods run on the io thread, so its own members
    // need no lock there. Shared pointers in Impl::sessions and in pending handlers keep it alive.
    class Session : public std::enable_shared_from_this<Session> {
    public:
        explicit Session(Impl& impl)
            : impl(impl), pingTimer(impl.ioc), pongTimer(impl.ioc), expiryTimer(impl.ioc),
              batchTimer(impl.ioc) {}
        virtual ~Session() = default;
        virtual void run() = 0;
        // Cuts the connection without a close frame, which looks to the client like a lost
        // network.
        virtual void drop() = 0;

        void handleText(const std::string& text);
        bool subscribedTo(const std::string& channel) const { return channels.count(channel) > 0; }
        /// Ends the channel's subscription on this connection.
        void forget(const std::string& channel) {
            std::lock_guard lock(impl.mutex);
            releaseLocked(channel);
        }
        /// Sends one protocol object, batched when a write delay is set.
        void sendText(std::string text);
        /// Sends what the batch holds, then closes the connection.
        void closeWith(int code, const std::string& reason);

    protected:
        // Both frame calls lock impl.mutex themselves, so the caller must not hold it.
        virtual void writeFrame(std::string text) = 0;
        virtual void closeFrame(int code, const std::string& reason) = 0;
        void onOpen();
        void onEnd();
        void stopTimers() {
            pingTimer.cancel();
            pongTimer.cancel();
            expiryTimer.cancel();
            batchTimer.cancel();
        }
        Impl& impl;
        // True while this session is included in openCount. A session that ends before its upgrade
        // was never added and must not be subtracted.
        bool counted = false;
        // Set by closeWith; from then on sendText, further closes and the remaining lines of a
        // frame are ignored.
        bool closing = false;

    private:
        void handleCommand(const json& command);
        void handleConnect(const json& id, const json& request);
        void handleSubscribe(const json& id, const json& request);
        void handleRefresh(const json& id, const json& request);
        json recover(const std::string& channel, const json& request);
        TokenVerdict judge(const std::string& token);
        void armExpiry(const std::optional<std::uint32_t>& ttl);
        void schedulePing();
        void flushBatch();
        // With `impl.mutex` held: the channel set and the server's count of holders change together,
        // before any reply that tells the client.
        bool holdLocked(const std::string& channel);
        void releaseLocked(const std::string& channel);
        // The method name becomes the key of the result, so an answer to command 3 reads
        // {"id":3,"subscribe":{...}}.
        void reply(const json& id, const char* method, json result) {
            sendText(json{{"id", id}, {method, std::move(result)}}.dump());
        }
        void replyError(const json& id, int code, const std::string& message, bool temporary = false) {
            json error{{"code", code}, {"message", message}};
            if (temporary)
                error["temporary"] = true;
            sendText(json{{"id", id}, {"error", std::move(error)}}.dump());
        }

        std::set<std::string> channels;
        bool connected = false;
        net::steady_timer pingTimer;
        net::steady_timer pongTimer;
        net::steady_timer expiryTimer;
        net::steady_timer batchTimer;
        // When the last text frame of whatever content came in; the pong timer compares it with
        // the time of the ping.
        SteadyClock::time_point lastHeard{};
        bool awaitingPong = false;
        // Objects waiting for batchTimer, joined by newlines.
        std::string batch;
    };

    template <bool Secure> class SessionOf;

    Tls tls;
    // Declared ahead of the acceptor and the session set, which depend on it: members are
    // destroyed in reverse order, so it goes after them.
    net::io_context ioc;
    // Set when a certificate file was given; its presence picks the session type in accept() and
    // the scheme in url().
    std::optional<ssl::context> sslContext;
    tcp::acceptor acceptor{ioc};
    NamedThread thread;
    int port = 0;

    // Guards the data fields from here down to serverClose, which test threads and the io thread
    // share.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    ConnectSettings connectSettings;
    // Zero means that pings follow connectSettings.ping, in seconds.
    std::chrono::milliseconds pingInterval{0};
    std::chrono::milliseconds pongTimeout{std::chrono::seconds(8)};
    bool pinging = true;
    std::function<TokenVerdict(const std::string&)> tokenCheck;
    bool refreshExpires = false;
    std::uint32_t refreshTtl = 0;
    std::vector<std::string> serverChannels;
    Namespaces namespaces;
    HistoryLimits limits;
    std::chrono::milliseconds writeDelay{0};
    // A queue, as is refreshErrors: one entry is used up per command. An entry in subscribeErrors
    // stays until it is cleared.
    std::deque<json> connectErrors;
    std::deque<json> refreshErrors;
    std::map<std::string, std::pair<int, std::string>> subscribeErrors;
    std::set<std::string> heldSubscribes;
    std::map<std::string, History> history;
    /// How many open connections hold each channel; none is left at 0.
    std::map<std::string, std::size_t> holders;
    // Shared by all channels, so no two streams and no restarted stream get the same epoch name.
    int epochs = 0;
    std::vector<json> received;
    std::vector<std::string> sent;
    std::size_t acceptedCount = 0;
    std::size_t openCount = 0;
    std::size_t pings = 0;
    std::map<std::string, std::string> headers;
    std::pair<int, std::string> clientClose{0, ""};
    std::pair<int, std::string> serverClose{0, ""};

    // Io thread only.
    std::set<std::shared_ptr<Session>> sessions;

    // With `mutex` held.
    History& historyOf(const std::string& channel) {
        // Creates the stream on first use, so even a channel without publications has an epoch to
        // report. Entries expire when someone looks, not on a timer, hence the trim on each
        // access.
        auto& h = history[channel];
        if (h.epoch.empty())
            h.epoch = "epoch-" + std::to_string(++epochs);
        trim(h);
        return h;
    }
    void trim(History& h) {
        // Removing from the front is enough because the oldest entries lie there. With a size
        // limit of 2 and offsets 4, 5 and 6 stored, 4 goes and top remains 6.
        const auto oldest = SteadyClock::now() - limits.ttl;
        while (!h.publications.empty() &&
               (h.publications.size() > limits.size || h.publications.front().at < oldest))
            h.publications.pop_front();
    }
    void touched() { changed.notify_all(); }
    void accept();
    template <typename Fn> void forEachSession(Fn fn) {
        // The work is just posted, so the caller must wait, for instance with waitUntil, before it
        // checks an effect.
        net::post(ioc, [this, fn] {
            // The copy keeps the sessions alive and the loop valid should one leave the set
            // meanwhile.
            auto copy = sessions;
            for (const auto& s : copy)
                fn(*s);
        });
    }
};

// The transport half of a session: handshake, HTTP upgrade, reading, writing and closing. Secure
// changes the layer under the WebSocket and nothing in the protocol. The asynchronous handlers
// hold a shared pointer to the session, so it outlives its removal from Impl::sessions until they
// have run.
template <bool Secure>
class RealtimeTestServer::Impl::SessionOf final : public RealtimeTestServer::Impl::Session {
public:
    using Layer = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

    SessionOf(Impl& impl, tcp::socket socket) : Session(impl), ws(makeStream(std::move(socket))) {}

    void run() override {
        // Has to be decided at compile time, since a plain tcp_stream has no async_handshake.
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

    void drop() override {
        stopTimers();
        // The overload with an error code keeps a socket that is already gone from throwing. The
        // pending read then fails, and its handler calls finish(), which brings openCount up to
        // date.
        beast::error_code ec;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws).close();
    }

private:
    void writeFrame(std::string text) override {
        if (!open)
            return;
        {
            std::lock_guard lock(impl.mutex);
            // Recorded when queued, not when delivered, so sentFrames() can show a frame the
            // client did not get. A batch counts as one frame.
            impl.sent.push_back(text);
        }
        outbox.push_back(std::move(text));
        // Beast allows one write at a time on a stream. The push that finds the queue empty starts
        // writing, and writeNext carries on with the rest.
        if (outbox.size() == 1)
            writeNext();
    }

    void closeFrame(int code, const std::string& reason) override {
        if (!open)
            return;
        {
            std::lock_guard lock(impl.mutex);
            impl.serverClose = {code, reason};
            impl.touched();
        }
        websocket::close_reason why;
        why.code = static_cast<std::uint16_t>(code);
        why.reason = reason;
        // The read loop is still pending and may notice the end first; finish() acts on whichever
        // comes first.
        ws.async_close(why, [self = shared()](beast::error_code) { self->finish(); });
    }

    websocket::stream<Layer> makeStream(tcp::socket socket) {
        if constexpr (Secure) {
            return websocket::stream<Layer>(beast::tcp_stream(std::move(socket)), *impl.sslContext);
        } else {
            return websocket::stream<Layer>(beast::tcp_stream(std::move(socket)));
        }
    }
    // The cast holds because the object that owns this shared pointer is this very SessionOf.
    std::shared_ptr<SessionOf> shared() { return std::static_pointer_cast<SessionOf>(shared_from_this()); }

    void readRequest() {
        http::async_read(
            ws.next_layer(), buffer, request, [self = shared()](beast::error_code ec, std::size_t) {
                // A request that is no WebSocket upgrade gets no HTTP answer; the socket closes
                // when the session's last reference goes.
                if (ec || !websocket::is_upgrade(self->request))
                    return self->onEnd();
                {
                    std::lock_guard lock(self->impl.mutex);
                    // Cleared first, so lastHeaders() describes the newest upgrade request alone.
                    // If a field name repeats, the last value stays.
                    self->impl.headers.clear();
                    for (const auto& field : self->request)
                        self->impl.headers[std::string(field.name_string())] = std::string(field.value());
                }
                websocket::permessage_deflate deflate;
                // Only permits compression; it comes into use if the client offers it too. The
                // option must be set before async_accept, which negotiates it.
                deflate.server_enable = true;
                self->ws.set_option(deflate);
                self->ws.async_accept(self->request, [self](beast::error_code ec) {
                    if (ec)
                        return self->onEnd();
                    // Until this is set, writeFrame and closeFrame discard what they are given.
                    self->open = true;
                    self->onOpen();
                    self->readNext();
                });
            });
    }

    void readNext() {
        // async_read appends to the buffer, so the previous message has to go first.
        buffer.consume(buffer.size());
        ws.async_read(buffer, [self = shared()](beast::error_code ec, std::size_t) {
            if (ec) {
                // A connection that breaks without a close frame leaves the earlier clientClose as
                // it was.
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
        // net::buffer only points at the characters, so the text stays at the front of the queue
        // until the write has ended. A deque keeps references to its elements valid while others
        // are pushed at the back.
        ws.async_write(net::buffer(outbox.front()), [self = shared()](beast::error_code ec, std::size_t) {
            // The entry stays in the queue, so writeFrame starts no further write after a failed
            // one.
            if (ec)
                return;
            self->outbox.pop_front();
            if (!self->outbox.empty())
                self->writeNext();
        });
    }

    // Called by the read loop and at the end of a close; the open flag lets the first call through
    // and stops the other.
    void finish() {
        if (!open)
            return;
        open = false;
        stopTimers();
        onEnd();
    }

    websocket::stream<Layer> ws;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    std::deque<std::string> outbox;
    bool open = false;
};

void RealtimeTestServer::Impl::Session::onOpen() {
    std::lock_guard lock(impl.mutex);
    ++impl.openCount;
    counted = true;
    impl.touched();
}

void RealtimeTestServer::Impl::Session::onEnd() {
    // Erasing from the set may release a reference this method still depends on, so it holds one
    // of its own.
    auto self = shared_from_this();
    impl.sessions.erase(self);
    std::lock_guard lock(impl.mutex);
    if (counted)
        --impl.openCount;
    counted = false;
    // Loops over a copy because releaseLocked erases from the set itself.
    for (const auto& channel : std::set<std::string>(channels))
        releaseLocked(channel);
    impl.touched();
}

// Returns false when this connection holds the channel already, so a connection adds at most one
// to the count. With two connections on a channel the count is 2, and it falls to 1 when one lets
// go.
bool RealtimeTestServer::Impl::Session::holdLocked(const std::string& channel) {
    if (!channels.insert(channel).second)
        return false;
    ++impl.holders[channel];
    impl.touched();
    return true;
}

void RealtimeTestServer::Impl::Session::releaseLocked(const std::string& channel) {
    if (!channels.erase(channel))
        return;
    if (auto it = impl.holders.find(channel); it != impl.holders.end() && --it->second == 0)
        impl.holders.erase(it);
    impl.touched();
}

void RealtimeTestServer::Impl::Session::sendText(std::string text) {
    if (closing)
        return;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(impl.mutex);
        delay = impl.writeDelay;
    }
    // With no delay the text leaves at once as its own frame. If a batch is still waiting from an
    // earlier delay, the text joins it instead, so that it cannot overtake older objects.
    if (delay.count() <= 0 && batch.empty())
        return writeFrame(std::move(text));
    const bool first = batch.empty();
    if (!first)
        batch += '\n';
    batch += text;
    // Only the first object starts the timer. With a delay of 50 ms, objects sent at 0 and 30 ms
    // leave together at 50 ms, as one frame of two lines.
    if (first) {
        batchTimer.expires_after(delay);
        batchTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec)
                self->flushBatch();
        });
    }
}

void RealtimeTestServer::Impl::Session::flushBatch() {
    if (batch.empty())
        return;
    // The exchange leaves the batch empty, which makes the next sendText start a new timer.
    writeFrame(std::exchange(batch, std::string()));
}

void RealtimeTestServer::Impl::Session::closeWith(int code, const std::string& reason) {
    // The first close wins; a later code and reason are dropped.
    if (closing)
        return;
    // Cancelling does not recall a handler that is already queued; if one runs later, flushBatch
    // finds nothing to send. The flush has to precede closeFrame, or the waiting objects would be
    // lost.
    batchTimer.cancel();
    flushBatch();
    closing = true;
    stopTimers();
    closeFrame(code, reason);
}

void RealtimeTestServer::Impl::Session::handleText(const std::string& text) {
    // Taken before parsing, so whatever text arrives counts as a sign of life and not just a pong.
    lastHeard = SteadyClock::now();
    std::size_t start = 0;
    // A frame may carry several commands, one per line. A frame that ends in a newline leads to
    // one more pass with start equal to the size, which yields an empty line and is skipped. The
    // closing test drops the lines after a command that ended the connection.
    while (start <= text.size() && !closing) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        // With exceptions turned off, broken JSON comes back as a discarded value, which is not an
        // object either.
        auto command = json::parse(line, nullptr, false);
        if (!command.is_object()) {
            // A real server does not guess at what a broken frame meant.
            return closeWith(closes::kBadRequest, "bad request");
        }
        {
            std::lock_guard lock(impl.mutex);
            // Recorded before it is handled, so commands() also shows commands that are refused or
            // left unanswered.
            impl.received.push_back(command);
            impl.touched();
        }
        handleCommand(command);
    }
}

RealtimeTestServer::TokenVerdict RealtimeTestServer::Impl::Session::judge(const std::string& token) {
    // An empty token is refused before the test's check is asked.
    if (token.empty())
        return {TokenVerdict::Kind::Invalid, std::nullopt};
    std::function<TokenVerdict(const std::string&)> check;
    {
        std::lock_guard lock(impl.mutex);
        // Copied and then called without the lock, so a check may itself call the server's setters
        // and getters.
        check = impl.tokenCheck;
    }
    return check ? check(token) : TokenVerdict{};
}

void RealtimeTestServer::Impl::Session::armExpiry(const std::optional<std::uint32_t>& ttl) {
    // Cancelled before the ttl is looked at, so a refresh whose verdict has no ttl also lifts the
    // old deadline.
    expiryTimer.cancel();
    if (!ttl)
        return;
    expiryTimer.expires_after(std::chrono::seconds(*ttl));
    expiryTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec)
            self->closeWith(closes::kExpired, "expired");
    });
}

void RealtimeTestServer::Impl::Session::schedulePing() {
    std::chrono::milliseconds interval;
    {
        std::lock_guard lock(impl.mutex);
        // Ends the chain of pings. Since handleConnect is what starts it, raising the setting
        // later does not bring pings back on a connection that is open.
        if (impl.connectSettings.ping == 0)
            return;
        // The test's own interval wins over the announced seconds. It is read again each round, so
        // a change counts from the next round on.
        interval = impl.pingInterval.count() > 0 ? impl.pingInterval
                                                 : std::chrono::seconds(impl.connectSettings.ping);
    }
    pingTimer.expires_after(interval);
    pingTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec)
            return;
        bool pinging, pong;
        std::chrono::milliseconds timeout;
        {
            std::lock_guard lock(self->impl.mutex);
            pinging = self->impl.pinging;
            pong = self->impl.connectSettings.pong;
            timeout = self->impl.pongTimeout;
            // With pinging off the timer keeps running without sending, so pings can resume later.
            if (pinging)
                ++self->impl.pings;
        }
        if (pinging) {
            const auto sentAt = SteadyClock::now();
            // An empty object is the ping, and the client's pong looks the same.
            self->sendText("{}");
            if (pong && !self->awaitingPong) {
                // The oldest unanswered ping sets the deadline, however often pings go out.
                self->awaitingPong = true;
                self->pongTimer.expires_after(timeout);
                self->pongTimer.async_wait([self, sentAt](beast::error_code ec) {
                    if (ec)
                        return;
                    self->awaitingPong = false;
                    // Anything heard since the ping will do. For a ping at 10 s and a timeout of 8
                    // s, the check at 18 s closes the connection if the last text came before 10
                    // s.
                    if (self->lastHeard < sentAt)
                        self->closeWith(closes::kNoPong, "no pong");
                });
            }
        }
        self->schedulePing();
    });
}

// Describes where a channel's stream stands and, if the client asks to recover, adds the stored
// publications after the offset it names.
json RealtimeTestServer::Impl::Session::recover(const std::string& channel, const json& request) {
    // Called with impl.mutex held.
    auto& h = impl.historyOf(channel);
    json result{{"recoverable", true}, {"epoch", h.epoch}, {"offset", h.top}};
    // The type test has to come first, because value() throws on something that is not an object;
    // handleConnect may pass null here.
    if (!request.is_object() || !request.value("recover", false))
        return result;
    const auto epoch = request.value("epoch", std::string());
    const auto offset = request.value("offset", std::uint64_t{0});
    result["was_recovering"] = true;
    // An empty epoch means "whichever the stream has now".
    const bool sameStream = epoch.empty() || epoch == h.epoch;
    json publications = json::array();
    bool recovered = false;
    if (sameStream && offset <= h.top) {
        // The first offset still stored, or the one the next publication will get when nothing is
        // stored.
        const auto oldest = h.publications.empty() ? h.top + 1 : h.publications.front().offset;
        // The gap is closed if nothing was missed or if the first missed publication is still
        // there. With top at 9 and 6 to 9 stored, a client at 5 needs 6 onwards and recovers, as 6
        // <= 6; a client at 3 also needs 4 and 5 and does not, as 6 <= 4 fails.
        recovered = offset == h.top || oldest <= offset + 1;
        // What is still kept goes out either way; only "recovered" says whether it closes the gap.
        for (const auto& kept : h.publications)
            if (kept.offset > offset)
                publications.push_back({{"data", kept.data}, {"offset", kept.offset}});
    }
    result["recovered"] = recovered;
    if (!publications.empty())
        result["publications"] = std::move(publications);
    return result;
}

void RealtimeTestServer::Impl::Session::handleCommand(const json& command) {
    if (command.empty())
        return; // a pong
    const auto id = command.value("id", json(0));
    // Text, negative, fractional and zero ids all end the connection, and so does a missing one,
    // which reads as 0.
    if (!id.is_number_unsigned() || id.get<std::uint64_t>() == 0)
        return closeWith(closes::kBadRequest, "bad request");
    if (auto it = command.find("connect"); it != command.end()) {
        if (connected)
            return closeWith(closes::kBadRequest, "bad request");
        // Parameters that are not an object count as empty, so such a connect is judged by an
        // empty token.
        return handleConnect(id, it->is_object() ? *it : json::object());
    }
    // Nothing but connect is allowed before connect.
    if (!connected)
        return closeWith(closes::kBadRequest, "bad request");
    if (auto it = command.find("subscribe"); it != command.end())
        return handleSubscribe(id, it->is_object() ? *it : json::object());
    if (auto it = command.find("unsubscribe"); it != command.end()) {
        // Giving up a channel that is not held changes nothing and gets the same reply.
        if (it->is_object())
            forget(it->value("channel", std::string()));
        return reply(id, "unsubscribe", json::object());
    }
    if (auto it = command.find("refresh"); it != command.end())
        return handleRefresh(id, it->is_object() ? *it : json::object());
    replyError(id, kMethodNotFound, "method not found");
}

void RealtimeTestServer::Impl::Session::handleConnect(const json& id, const json& request) {
    {
        std::unique_lock lock(impl.mutex);
        // A scripted error is used up before the token is looked at, so it applies to a bad token
        // as well.
        if (!impl.connectErrors.empty()) {
            auto error = impl.connectErrors.front();
            impl.connectErrors.pop_front();
            // sendText locks the same mutex, so keeping it here would deadlock the io thread.
            lock.unlock();
            return sendText(json{{"id", id}, {"error", error}}.dump());
        }
    }
    const auto verdict = judge(request.value("token", std::string()));
    if (verdict.kind == TokenVerdict::Kind::Invalid)
        return closeWith(closes::kInvalidToken, "invalid token");
    if (verdict.kind == TokenVerdict::Kind::Expired)
        return replyError(id, kTokenExpired, "token expired");
    // Set after the token has passed, so a client that got an error reply may send connect again
    // on this connection.
    connected = true;
    // The reference below points into the shared settings and is valid to read only while this
    // lock is held.
    std::unique_lock lock(impl.mutex);
    const auto& s = impl.connectSettings;
    json result{{"client", "test-client"}, {"version", "test"}};
    if (s.ping) {
        result["ping"] = impl.pingInterval.count() > 0 ? announcedSeconds(impl.pingInterval) : s.ping;
        if (s.pong)
            result["pong"] = true;
    }
    // The token's own ttl takes precedence over the scripted one.
    std::optional<std::uint32_t> ttl = verdict.ttl;
    if (!ttl && s.expires)
        ttl = s.ttl;
    if (ttl) {
        result["expires"] = true;
        result["ttl"] = *ttl;
    }
    json subs = json::object();
    const json asked = request.value("subs", json::object());
    // The client gets these channels without asking for them; the subs in its request merely say
    // from where to recover.
    for (const auto& channel : impl.serverChannels) {
        holdLocked(channel);
        subs[channel] = recover(channel, asked.is_object() ? asked.value(channel, json::object()) : json());
    }
    if (!subs.empty())
        result["subs"] = std::move(subs);
    lock.unlock();
    // Only a token that carries an expiry ends the connection; a scripted ttl is just announced.
    if (verdict.ttl)
        armExpiry(verdict.ttl);
    reply(id, "connect", std::move(result));
    // Starts after the reply, so the client has been told the interval before a ping is due.
    schedulePing();
}

void RealtimeTestServer::Impl::Session::handleSubscribe(const json& id, const json& request) {
    const auto channel = request.value("channel", std::string());
    std::unique_lock lock(impl.mutex);
    const auto ns = namespaceOf(channel);
    // An empty client set admits all namespaces. A namespace in the server set passes here just to
    // get the more exact refusal below. With client {chat} and server {user}, "chat:1" goes on,
    // "user:1" is denied permission and "x:1" is an unknown channel.
    if (channel.empty() || (!impl.namespaces.client.empty() && !impl.namespaces.client.count(ns) &&
                            !impl.namespaces.server.count(ns))) {
        lock.unlock();
        return replyError(id, kUnknownChannel, "unknown channel");
    }
    if (impl.namespaces.server.count(ns)) {
        lock.unlock();
        return replyError(id, kPermissionDenied, "permission denied");
    }
    if (auto e = impl.subscribeErrors.find(channel); e != impl.subscribeErrors.end()) {
        // Copies the code and message, because a test may change the entry once the lock is
        // released.
        auto [code, message] = e->second;
        lock.unlock();
        return replyError(id, code, message);
    }
    // No reply is sent and the channel is not taken. Ending the hold later does not answer this
    // command; the client has to send a new one.
    if (impl.heldSubscribes.count(channel))
        return;
    if (!holdLocked(channel)) {
        lock.unlock();
        return replyError(id, kAlreadySubscribed, "already subscribed");
    }
    // Still under the lock that took the channel, so no publication can slip between the two
    // steps: it is in the offset of this reply or is pushed later to a session that holds the
    // channel.
    auto result = recover(channel, request);
    lock.unlock();
    reply(id, "subscribe", std::move(result));
}

void RealtimeTestServer::Impl::Session::handleRefresh(const json& id, const json& request) {
    {
        std::unique_lock lock(impl.mutex);
        if (!impl.refreshErrors.empty()) {
            auto error = impl.refreshErrors.front();
            impl.refreshErrors.pop_front();
            lock.unlock();
            return sendText(json{{"id", id}, {"error", error}}.dump());
        }
    }
    const auto verdict = judge(request.value("token", std::string()));
    if (verdict.kind == TokenVerdict::Kind::Invalid)
        return closeWith(closes::kInvalidToken, "invalid token");
    // The error replies leave the expiry timer alone, so the earlier deadline still applies after
    // a failed refresh.
    if (verdict.kind == TokenVerdict::Kind::Expired)
        return replyError(id, kTokenExpired, "token expired");
    json result{{"expires", false}};
    std::optional<std::uint32_t> ttl = verdict.ttl;
    {
        std::lock_guard lock(impl.mutex);
        if (!ttl && impl.refreshExpires)
            ttl = impl.refreshTtl;
    }
    if (ttl) {
        result["expires"] = true;
        result["ttl"] = *ttl;
    }
    // Gets the verdict's ttl and not the scripted one, which is announced to the client but closes
    // nothing.
    armExpiry(verdict.ttl);
    reply(id, "refresh", std::move(result));
}

void RealtimeTestServer::Impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        // Closing the acceptor in stop() arrives here as an error and ends the accept loop.
        if (ec)
            return;
        {
            std::lock_guard lock(mutex);
            // Counts TCP connections, including those that fail the TLS handshake or the upgrade;
            // openCount covers upgraded ones.
            ++acceptedCount;
            touched();
        }
        std::shared_ptr<Session> session;
        if (sslContext) {
            session = std::make_shared<SessionOf<true>>(*this, std::move(socket));
        } else {
            session = std::make_shared<SessionOf<false>>(*this, std::move(socket));
        }
        // Registered before it runs, since onEnd relies on the set to let go of a finished
        // session.
        sessions.insert(session);
        session->run();
        accept();
    });
}

RealtimeTestServer::RealtimeTestServer() : RealtimeTestServer(Tls{}) {}

RealtimeTestServer::RealtimeTestServer(Tls tls) : impl(std::make_unique<Impl>()) {
    impl->tls = std::move(tls);
    // The files are loaded here, so a missing or unreadable one throws from the constructor and
    // not in the middle of a test.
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
    // Must precede bind. It lets a server take over a port whose earlier connections still linger
    // in the system.
    impl->acceptor.set_option(net::socket_base::reuse_address(true));
    impl->acceptor.bind(endpoint);
    impl->acceptor.listen();
    // For port 0 the system picks a free port, and this is where the real number becomes known.
    impl->port = impl->acceptor.local_endpoint().port();
    // Queued before the thread starts, because io_context::run returns at once when it has no
    // work.
    impl->accept();
    impl->thread = NamedThread("test-realtime", [this] { impl->ioc.run(); });
    return impl->port;
}

void RealtimeTestServer::stop() {
    // Covers a server that was never started and a second call, such as the destructor's after an
    // explicit stop().
    if (!impl->thread.joinable())
        return;
    // Sessions and the acceptor belong to the io thread, so they are taken down there.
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
    // The thread uses Impl until it ends, so the join must come before Impl is destroyed. The
    // io_context stays stopped afterwards, so serving again takes a new server object.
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

RealtimeTestServer::ConnectSettings RealtimeTestServer::connectSettings() const {
    std::lock_guard lock(impl->mutex);
    return impl->connectSettings;
}

RealtimeTestServer::HistoryLimits RealtimeTestServer::historyLimits() const {
    std::lock_guard lock(impl->mutex);
    return impl->limits;
}

void RealtimeTestServer::setPingInterval(std::chrono::milliseconds interval) {
    std::lock_guard lock(impl->mutex);
    impl->pingInterval = interval;
}

void RealtimeTestServer::setPongTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(impl->mutex);
    impl->pongTimeout = timeout;
}

void RealtimeTestServer::setPinging(bool on) {
    std::lock_guard lock(impl->mutex);
    impl->pinging = on;
}

void RealtimeTestServer::setRefreshSettings(bool expires, std::uint32_t ttl) {
    std::lock_guard lock(impl->mutex);
    impl->refreshExpires = expires;
    impl->refreshTtl = ttl;
}

void RealtimeTestServer::setServerChannels(std::vector<std::string> channels) {
    std::lock_guard lock(impl->mutex);
    // Read at connect, so connections that are already up keep the channels they have.
    impl->serverChannels = std::move(channels);
}

void RealtimeTestServer::setNamespaces(Namespaces namespaces) {
    std::lock_guard lock(impl->mutex);
    impl->namespaces = std::move(namespaces);
}

void RealtimeTestServer::setHistoryLimits(HistoryLimits limits) {
    std::lock_guard lock(impl->mutex);
    // Stored streams are cut to the new limits when they are next used, not here.
    impl->limits = limits;
}

void RealtimeTestServer::setWriteDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(impl->mutex);
    // A batch that is already waiting keeps the timer it was started with.
    impl->writeDelay = delay;
}

void RealtimeTestServer::failNextConnect(int code, const std::string& message, bool temporary) {
    std::lock_guard lock(impl->mutex);
    json error{{"code", code}, {"message", message}};
    if (temporary)
        error["temporary"] = true;
    // Calls add up: two of them make the next two connects fail.
    impl->connectErrors.push_back(std::move(error));
}

void RealtimeTestServer::setTokenCheck(std::function<TokenVerdict(const std::string& token)> check) {
    std::lock_guard lock(impl->mutex);
    // The check will run on the io thread, so whatever it captures has to allow that.
    impl->tokenCheck = std::move(check);
}

void RealtimeTestServer::failNextRefresh(int code, const std::string& message) {
    std::lock_guard lock(impl->mutex);
    impl->refreshErrors.push_back(json{{"code", code}, {"message", message}});
}

void RealtimeTestServer::failSubscribe(const std::string& channel, int code, const std::string& message) {
    std::lock_guard lock(impl->mutex);
    // Code 0 takes the scripted failure away again.
    if (code == 0) {
        impl->subscribeErrors.erase(channel);
    } else {
        impl->subscribeErrors[channel] = {code, message};
    }
}

void RealtimeTestServer::holdSubscribes(const std::string& channel, bool on) {
    std::lock_guard lock(impl->mutex);
    if (on)
        impl->heldSubscribes.insert(channel);
    else
        impl->heldSubscribes.erase(channel);
}

void RealtimeTestServer::forgetHistory(const std::string& channel) {
    std::lock_guard lock(impl->mutex);
    // Epoch and top stay. A client that is at top still recovers, while one behind it is told that
    // the gap cannot be closed.
    impl->historyOf(channel).publications.clear();
}

void RealtimeTestServer::changeEpoch(const std::string& channel) {
    std::lock_guard lock(impl->mutex);
    auto& h = impl->historyOf(channel);
    h.publications.clear();
    // With offsets back at 0 and a new epoch name, a client that asks with the old epoch gets
    // neither recovery nor publications.
    h.top = 0;
    h.epoch = "epoch-" + std::to_string(++impl->epochs);
}

std::uint64_t RealtimeTestServer::publish(const std::string& channel, const json& data) {
    std::uint64_t offset;
    {
        std::lock_guard lock(impl->mutex);
        auto& h = impl->historyOf(channel);
        // The first publication of a stream gets offset 1. It is stored before it is pushed, so a
        // subscribe handled in between finds it counted.
        offset = ++h.top;
        h.publications.push_back({offset, data, SteadyClock::now()});
        // With a size limit of 0 this removes the entry just added; the push still goes out.
        impl->trim(h);
    }
    auto text = json{{"push", {{"channel", channel}, {"pub", {{"data", data}, {"offset", offset}}}}}}.dump();
    impl->forEachSession([channel, text](Impl::Session& s) {
        // Asked on the io thread when the push is handled, so it goes to the sessions that hold
        // the channel then and not at the time of the call.
        if (s.subscribedTo(channel))
            s.sendText(text);
    });
    return offset;
}

void RealtimeTestServer::sendRaw(const std::string& text) {
    // The text is not checked and also reaches sessions that have not sent connect, so a test can
    // deliver malformed or early frames.
    impl->forEachSession([text](Impl::Session& s) { s.sendText(text); });
}

void RealtimeTestServer::closeAll(int code, const std::string& reason) {
    impl->forEachSession([code, reason](Impl::Session& s) { s.closeWith(code, reason); });
}

void RealtimeTestServer::dropAll() {
    impl->forEachSession([](Impl::Session& s) { s.drop(); });
}

void RealtimeTestServer::pushUnsubscribe(const std::string& channel, int code, const std::string& reason) {
    auto text =
        json{{"push", {{"channel", channel}, {"unsubscribe", {{"code", code}, {"reason", reason}}}}}}.dump();
    impl->forEachSession([channel, text](Impl::Session& s) {
        if (!s.subscribedTo(channel))
            return;
        // Let go before the push is sent: a client that has seen the push can subscribe again
        // without being told it already is, and channelHolders() has already gone down.
        s.forget(channel);
        s.sendText(text);
    });
}

void RealtimeTestServer::pushDisconnect(int code, const std::string& reason) {
    auto text = json{{"push", {{"disconnect", {{"code", code}, {"reason", reason}}}}}}.dump();
    impl->forEachSession([code, reason, text](Impl::Session& s) {
        s.sendText(text);
        // Comes second because sendText ignores text once closing has begun. It also flushes a
        // waiting batch, so a write delay does not swallow the push.
        s.closeWith(code, reason);
    });
}

std::vector<json> RealtimeTestServer::commands(const std::string& method) const {
    std::lock_guard lock(impl->mutex);
    if (method.empty())
        return impl->received;
    std::vector<json> out;
    for (const auto& c : impl->received) {
        // A pong has no key of its own on the wire, so that name selects the empty objects.
        if (method == "pong" ? c.empty() : c.contains(method))
            out.push_back(c);
    }
    return out;
}

std::vector<std::string> RealtimeTestServer::sentFrames() const {
    std::lock_guard lock(impl->mutex);
    return impl->sent;
}

std::size_t RealtimeTestServer::accepted() const {
    std::lock_guard lock(impl->mutex);
    return impl->acceptedCount;
}

std::size_t RealtimeTestServer::openConnections() const {
    std::lock_guard lock(impl->mutex);
    return impl->openCount;
}

std::map<std::string, std::size_t> RealtimeTestServer::channelHolders() const {
    std::lock_guard lock(impl->mutex);
    return impl->holders;
}

std::size_t RealtimeTestServer::pingsSent() const {
    std::lock_guard lock(impl->mutex);
    return impl->pings;
}

std::map<std::string, std::string> RealtimeTestServer::lastHeaders() const {
    std::lock_guard lock(impl->mutex);
    return impl->headers;
}

std::pair<int, std::string> RealtimeTestServer::lastClientClose() const {
    std::lock_guard lock(impl->mutex);
    return impl->clientClose;
}

std::pair<int, std::string> RealtimeTestServer::lastServerClose() const {
    std::lock_guard lock(impl->mutex);
    return impl->serverClose;
}

bool RealtimeTestServer::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Called without the lock, so the condition may use the getters, which take it. It is tested
    // before the deadline, so a limit of zero still gets one try.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock lock(impl->mutex);
        // The wait is short because some changes, such as the ping count, wake nobody, and a
        // notification may fall between the test and the lock. The loop then notices them within
        // about 10 ms.
        impl->changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace sonvela::test
