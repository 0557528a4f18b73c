/*
 * Runs the libcurl transport against real loopback sockets and checks how an exchange ends: as a
 * response, whatever its HTTP status, or as an error whose code tells why. The fixture's tests
 * share an httplib server with routes that echo, stall, redirect or send a large body, and a gate
 * that holds the stalled route until teardown. Behaviour such as never reading or resetting in
 * mid-body is staged with raw sockets and a thread for the peer. The perform call blocks the test
 * thread, so whatever must happen during an exchange comes from a server thread, a hook or a
 * helper thread.
 */
#include "api/http/cancel_switch.h"
#include "api/http/curl_transport.h"
#include "support/loopback_http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace sonvela;
using namespace std::chrono_literals;
using sonvela::test::LoopbackHttpServer;

namespace {

/// Lets a handler hold its answer until the test is over, so time-outs need no fixed sleep.
class Gate {
public:
    // The predicate lets a handler that arrives after open() pass at once and ignores spurious
    // wake-ups. The limit frees the handler even if open() is never called.
    void wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, limit, [this] { return m_open; });
    }
    // Opens for good: there is no way to close the gate again, so later waits return at once.
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Members are destroyed in reverse order, so the server goes before the gate and the counter that
// its /slow handler uses through this.
struct CurlTransportTest : ::testing::Test {
    void SetUp() override {
        // Reports what the server saw in X-Seen headers, so a test can check the request from its
        // response. Status 201 differs from the usual 200, and "(empty)" proves that the handler
        // ran even when the request had no body.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Seen-Method", req.method);
            res.set_header("X-Seen-Content-Type", req.has_header("Content-Type")
                                                      ? req.get_header_value("Content-Type")
                                                      : std::string("(none)"));
            res.set_header("X-Seen-Custom", req.get_header_value("X-Custom"));
            // libcurl can add "Expect: 100-continue" to uploads by itself, so its absence has to
            // be checked on the server's side.
            res.set_header("X-Seen-Expect", req.has_header("Expect") ? "yes" : "no");
            res.status = 201;
            res.set_content(req.body.empty() ? std::string("(empty)") : req.body, "text/plain");
        };
        auto& s = server.server();
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        s.Patch("/echo", echo);
        s.Delete("/echo", echo);
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("{\"error\":{}}", "application/json");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the wait, so a test that sees the number rise knows its request is
            // being held right now.
            ++slowArrived;
            gate.wait(5s);
            res.set_content("late", "text/plain");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(256 * 1024, 'x'), "application/octet-stream");
        });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/echo", 302);
            res.set_content("moved", "text/plain");
        });
        server.start();
    }
    // The gate opens first, so a handler still held in /slow can finish before the server is
    // stopped instead of sitting out its 5 s.
    void TearDown() override {
        gate.open();
        server.stop();
    }

    // Gives 5 s as a ceiling for a healthy exchange; tests about time-outs set a shorter one
    // afterwards.
    http::HttpRequest request(const std::string& method, const std::string& path) {
        http::HttpRequest r;
        r.method = method;
        r.url = server.url() + path;
        r.timeout = 5s;
        return r;
    }

    Gate gate;
    std::atomic<int> slowArrived{0};
    LoopbackHttpServer server;
    http::CurlTransport transport;
};

} // namespace

// "X-On" is only the beginning of "X-One" and must not match. A name that isn't there gives an
// empty string, the same as a header with an empty value would.
TEST(FindHeader, ComparesNamesWithoutCase) {
    const http::Headers headers{{"Content-Type", "text/plain"}, {"X-One", "1"}, {"x-one", "2"}};
    EXPECT_EQ(http::findHeader(headers, "content-type"), "text/plain");
    EXPECT_EQ(http::findHeader(headers, "X-ONE"), "1"); // first wins
    EXPECT_EQ(http::findHeader(headers, "X-Two"), "");
    EXPECT_EQ(http::findHeader(headers, "X-On"), "");
}

// Sends the rows through one transport in turn, so a body or header left over from an earlier row
// would show up in a later one. A null contentType means that no such header is added to the
// request.
TEST_F(CurlTransportTest, EachVerbSendsItsBodyAndHeadersAndReadsTheAnswer) {
    struct Case {
        const char* method;
        const char* body;
        const char* contentType;
        const char* seenContentType;
    };
    const Case cases[] = {
        {"GET", "", nullptr, "(none)"},
        {"POST", "{\"a\":1}", "application/json", "application/json"},
        {"POST", "raw bytes", nullptr, "(none)"}, // libcurl's form type is not added
        {"PUT", "", nullptr, "(none)"},
        {"PATCH", "patched", "text/plain", "text/plain"},
        {"DELETE", "", nullptr, "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.body);
        auto r = request(c.method, "/echo");
        r.body = c.body;
        r.headers.emplace_back("X-Custom", "value 1");
        if (c.contentType)
            r.headers.emplace_back("Content-Type", c.contentType);
        auto result = transport.perform(r);
        ASSERT_TRUE(result.ok()) << result.error().details;
        const auto& response = result.value();
        EXPECT_EQ(response.status, 201);
        EXPECT_EQ(http::findHeader(response.headers, "x-seen-method"), c.method);
        EXPECT_EQ(http::findHeader(response.headers, "X-Seen-Content-Type"), c.seenContentType);
        EXPECT_EQ(http::findHeader(response.headers, "X-Seen-Custom"), "value 1");
        EXPECT_EQ(http::findHeader(response.headers, "X-Seen-Expect"), "no");
        // An empty body is expected back as the marker the echo handler puts in its place.
        EXPECT_EQ(response.body, *c.body ? c.body : "(empty)");
        EXPECT_EQ(response.effectiveUrl, server.url() + "/echo");
    }
}

// httplib answers HEAD through the GET route, so the headers describe a body that never follows.
// The transport has to finish without waiting for it.
TEST_F(CurlTransportTest, HeadReadsStatusAndHeadersWithoutBody) {
    auto result = transport.perform(request("HEAD", "/echo"));
    ASSERT_TRUE(result.ok()) << result.error().details;
    EXPECT_EQ(result.value().status, 201);
    EXPECT_EQ(http::findHeader(result.value().headers, "X-Seen-Method"), "HEAD");
    EXPECT_TRUE(result.value().body.empty());
}

TEST_F(CurlTransportTest, AnHttpErrorStatusIsAResponseNotAFailure) {
    auto result = transport.perform(request("GET", "/missing"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().status, 404);
    EXPECT_EQ(result.value().body, "{\"error\":{}}");
}

// Method names are matched by case, so "get" is refused just like an empty one.
TEST_F(CurlTransportTest, UnknownMethodIsRefusedBeforeSending) {
    for (const char* method : {"get", "OPTIONS", ""}) {
        auto result = transport.perform(request(method, "/echo"));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, "method");
        EXPECT_EQ(result.error().message, std::string("Unsupported method ") + method);
    }
}

TEST_F(CurlTransportTest, TimeLimitEndsTheExchangeAsTimeout) {
    auto r = request("GET", "/slow");
    // Far below the 5 s the handler may hold its answer, so the client's limit is the one that
    // ends the exchange.
    r.timeout = 200ms;
    auto result = transport.perform(r);
    ASSERT_FALSE(result.ok());
    // Status 0 marks a failure with no HTTP answer behind it.
    EXPECT_EQ(result.error().status, 0);
    EXPECT_EQ(result.error().code, "timeout");
    EXPECT_EQ(result.error().message, "The server took too long to answer");
}

TEST_F(CurlTransportTest, RefusedConnectionIsANetworkError) {
    // Starting and stopping a server yields a loopback port that was valid a moment ago and has no
    // listener now, so the connection is refused.
    LoopbackHttpServer closed;
    closed.start();
    const std::string url = closed.url() + "/echo";
    closed.stop();
    http::HttpRequest r;
    r.url = url;
    auto result = transport.perform(r);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, "network");
    EXPECT_EQ(result.error().message, "You're offline or the server can't be reached");
    EXPECT_FALSE(result.error().details.empty());
}

TEST_F(CurlTransportTest, ProgressHookThatSaysNoAbortsTheTransfer) {
    auto r = request("GET", "/slow");
    std::atomic<int> reports{0};
    // The first report returns true and the second false (1 < 2, then 2 < 2). As /slow sends
    // nothing meanwhile, this also shows that the hook is called while an exchange stands still.
    r.progress = [&](std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) { return ++reports < 2; };
    auto result = transport.perform(r);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, "cancelled");
    EXPECT_GE(reports.load(), 2);
}

TEST(CurlTransportUpload, SentCountsWhatThePeerTookNotWhatTheSocketWasHanded) {
    // A server that accepts and never reads: its socket's queue holds all it acknowledged, while
    // the client's own socket buffer holds more that the server never had.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The port was left at 0, so the system picked a free one; getsockname writes it back into
    // address for the URL.
    socklen_t length = sizeof(address);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::atomic<int> accepted{-1};
    // accept blocks, so it needs its own thread while perform runs on this one. The join after
    // perform makes sure the descriptor is stored before it is used.
    std::thread server([&] { accepted = ::accept(listener, nullptr, nullptr); });

    std::atomic<std::uint64_t> mostSent{0};
    http::HttpRequest request;
    request.method = "PUT";
    request.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/stalled";
    // 32 MiB is meant to be more than both socket buffers take in, so the upload stalls and the
    // time limit ends it.
    request.body.assign(32u << 20, 'x');
    request.timeout = 1500ms;
    request.progress = [&](std::uint64_t, std::uint64_t, std::uint64_t sent, std::uint64_t) {
        // Keeps the highest figure reported, so a single report that ran ahead of the server is
        // enough to fail the check.
        mostSent = std::max<std::uint64_t>(mostSent, sent);
        return true;
    };
    http::CurlTransport transport;
    const auto answer = transport.perform(request);
    server.join();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code, "timeout");
    int queued = -1;
    // FIONREAD gives the bytes waiting unread. The server never read, so this is all that reached
    // it, and it must be asked before the socket is closed.
    ASSERT_EQ(::ioctl(accepted, FIONREAD, &queued), 0);
    ::close(accepted);
    ::close(listener);
    ASSERT_GT(queued, 0);
    EXPECT_GT(mostSent.load(), 0u);
    // The queue holds the request's headers as well as body bytes, so it is an upper bound for an
    // honest count.
    EXPECT_LE(mostSent.load(), static_cast<std::uint64_t>(queued))
        << "the server took " << queued << " bytes, headers included";
}

TEST_F(CurlTransportTest, ACancelSwitchEndsAStalledExchangeAtOnce) {
    // An exchange that carries a switch that is never thrown behaves as any other.
    auto plain = request("POST", "/echo");
    plain.body = "hello";
    plain.cancel = std::make_shared<http::CancelSwitch>();
    auto answered = transport.perform(plain);
    ASSERT_TRUE(answered.ok()) << answered.error().details;
    EXPECT_EQ(answered.value().status, 201);
    EXPECT_EQ(answered.value().body, "hello");
    auto timed = request("GET", "/slow");
    timed.timeout = 200ms;
    timed.cancel = std::make_shared<http::CancelSwitch>();
    auto late = transport.perform(timed);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().code, "timeout");

    // Thrown from another thread while the server holds its answer: no wait for a progress poll
    // (libcurl's comes once a second while nothing arrives).
    const int arrivedBefore = slowArrived.load();
    auto held = request("GET", "/slow");
    held.cancel = std::make_shared<http::CancelSwitch>();
    std::chrono::steady_clock::time_point thrownAt;
    std::thread thrower([&] {
        // The deadline lets the thread end, and the join below return, even if the request never
        // arrives.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (slowArrived.load() == arrivedBefore && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        // Taken before the switch is thrown, so the measured span includes the throwing itself.
        // The test thread reads it only after the join, which keeps the two from racing.
        thrownAt = std::chrono::steady_clock::now();
        held.cancel->cancel();
    });
    auto stopped = transport.perform(held);
    const auto endedAt = std::chrono::steady_clock::now();
    thrower.join();
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().code, "cancelled");
    // Half a second is less than libcurl's one-second poll, so a cancel that was noticed only by
    // polling would usually miss it.
    EXPECT_LT(endedAt - thrownAt, 500ms);

    // Thrown before the exchange begins: it never reaches the server.
    const int arrived = slowArrived.load();
    auto early = request("GET", "/slow");
    early.cancel = std::make_shared<http::CancelSwitch>();
    early.cancel->cancel();
    auto refused = transport.perform(early);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, "cancelled");
    // An unchanged count shows that the handler was not entered for this request.
    EXPECT_EQ(slowArrived.load(), arrived);
}

// Bytes come in pieces, so the hook appends them, and the response's own body stays empty. A hook
// that returns false ends the exchange as "cancelled".
TEST_F(CurlTransportTest, StreamingHandsBodyBytesToOnDataInsteadOfTheResponse) {
    auto r = request("GET", "/big");
    std::string streamed;
    r.onData = [&](const char* data, std::size_t size) {
        streamed.append(data, size);
        return true;
    };
    auto result = transport.perform(r);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(streamed, std::string(256 * 1024, 'x'));
    EXPECT_TRUE(result.value().body.empty());

    r.onData = [](const char*, std::size_t) { return false; };
    auto stopped = transport.perform(r);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().code, "cancelled");

    // An exception must not travel through libcurl's C code. It comes out as the same "cancelled"
    // error, with its text in details as the only sign of the cause.
    r.onData = [](const char*, std::size_t) -> bool { throw std::runtime_error("disk full"); };
    auto thrown = transport.perform(r);
    ASSERT_FALSE(thrown.ok());
    EXPECT_EQ(thrown.error().code, "cancelled");
    EXPECT_EQ(thrown.error().details, "disk full");
}

// Unasked, the 302 comes back as an ordinary response with its own body and Location. When
// followed, status, body, headers and effectiveUrl all belong to the last response, which here is
// the echo.
TEST_F(CurlTransportTest, RedirectsAreFollowedOnlyWhenAsked) {
    auto notFollowed = transport.perform(request("GET", "/moved"));
    ASSERT_TRUE(notFollowed.ok());
    EXPECT_EQ(notFollowed.value().status, 302);
    EXPECT_EQ(http::findHeader(notFollowed.value().headers, "Location"), "/echo");
    EXPECT_EQ(notFollowed.value().body, "moved");

    auto r = request("GET", "/moved");
    r.followRedirects = true;
    auto followed = transport.perform(r);
    ASSERT_TRUE(followed.ok());
    EXPECT_EQ(followed.value().status, 201);
    EXPECT_EQ(followed.value().body, "(empty)");
    EXPECT_EQ(followed.value().effectiveUrl, server.url() + "/echo");
    EXPECT_TRUE(http::findHeader(followed.value().headers, "Location").empty()); // last response only
}

namespace {

/// A loopback server of one connection that does to it what the test says, on its own thread.
class OneConnection {
public:
    // Runs behave on the server's thread with the accepted socket and closes that socket once
    // behave returns, so behave must not close it.
    explicit OneConnection(std::function<void(int)> behave) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // A constructor can't use gtest's ASSERT macros, which return from the function, so a
        // failed setup is recorded with ADD_FAILURE.
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::listen(m_listener, 1) != 0)
            ADD_FAILURE() << "no loopback listener";
        m_port = ntohs(address.sin_port);
        // Started last, when the listener and the port are set, because the thread uses m_listener
        // straight away.
        m_thread = std::thread([this, behave = std::move(behave)] {
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            behave(connection);
            ::close(connection);
        });
    }
    ~OneConnection() {
        // Waits until the one connection has been accepted and served, so a test has to connect
        // before this object goes. The listener is closed after that, as the thread may still be
        // in accept on it.
        m_thread.join();
        ::close(m_listener);
    }
    std::string url(const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + "/change";
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

/// Reads the request's head and, when `wholeBody`, the body its Content-Length announces.
std::string readRequest(int fd, bool wholeBody) {
    std::string got;
    char buffer[65536];
    std::size_t headEnd = std::string::npos;
    std::size_t want = 0;
    while (true) {
        // The 4 is the blank line that ends the head: with headEnd at 100 and a Content-Length of
        // 5, reading stops at 109 bytes. Without wholeBody the head alone is enough.
        if (headEnd != std::string::npos && (!wholeBody || got.size() >= headEnd + 4 + want))
            return got;
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        // The peer closing or an error ends the reading with whatever has come so far.
        if (n <= 0)
            return got;
        got.append(buffer, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos && (headEnd = got.find("\r\n\r\n")) != std::string::npos) {
            // The name with its colon and space is 16 characters long, so the number starts there.
            // A match behind headEnd would lie in the body and is ignored; without the header,
            // want stays 0.
            const auto length = got.find("Content-Length: ");
            if (length != std::string::npos && length < headEnd)
                want = std::stoul(got.substr(length + 16));
        }
    }
}

void resetNow(int fd) {
    // Lingering on with zero seconds makes the later close send a reset instead of an orderly end.
    // The close itself is left to OneConnection.
    linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

} // namespace

// What counts is whether the request had begun to go out: from then on the service may have acted
// on it, so closing, resetting or breaking off the answer all give "connection_lost".
TEST(CurlTransportLostAnswers, AFailureAfterTheRequestWentOutIsToldApartFromOneBeforeIt) {
    const struct {
        const char* what;
        const char* scheme;
        std::size_t body;
        std::function<void(int)> server;
        std::string code;
    } cases[] = {
        {"closed after reading the request, no answer", "http", 5, [](int fd) { readRequest(fd, true); },
         "connection_lost"},
        {"reset after reading the request", "http", 5,
         [](int fd) {
             readRequest(fd, true);
             resetNow(fd);
         },
         "connection_lost"},
        {"half an answer", "http", 5,
         [](int fd) {
             readRequest(fd, true);
             // Announces 100 bytes and sends 8 of them before the connection closes, so the answer
             // is cut short although its status line arrived.
             const std::string half = "HTTP/1.1 201 Created\r\nContent-Length: 100\r\n\r\n{\"data\":";
             ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
         },
         "connection_lost"},
        {"reset while the body was still going", "http", 32u << 20,
         [](int fd) {
             // Returns as soon as the head is in, while much of the 32 MiB body is still on its
             // way, so the reset falls in the middle of the upload.
             readRequest(fd, false);
             resetNow(fd);
         },
         "connection_lost"},
        // TLS can't begin on a connection closed at once: the request never went.
        {"closed before TLS could begin", "https", 5, [](int) {}, "tls"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server for each row, as it serves a single connection; it outlives the transport
        // declared below it.
        OneConnection server(c.server);
        http::HttpRequest request;
        request.method = "POST";
        request.url = server.url(c.scheme);
        request.body.assign(c.body, 'x');
        request.timeout = 10s;
        http::CurlTransport transport;
        const auto answer = transport.perform(request);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error().code, c.code) << answer.error().details;
        EXPECT_FALSE(answer.error().details.empty());
    }
}
