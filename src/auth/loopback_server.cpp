#include "auth/loopback_server.h"

#include "auth/random_tokens.h"
#include "core/named_thread.h"
#include "platform/clock.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sonvela::auth {

namespace {

constexpr const char* kCallbackPath = "/sonvela/callback";
constexpr const char* kOutcomePath = "/sonvela/outcome";
constexpr std::size_t kNonceBytes = 24;
// A page's ask for the outcome is held this long at most, then answered "pending" and asked again.
constexpr auto kOutcomeHold = std::chrono::seconds(20);
constexpr auto kClockSlice = std::chrono::milliseconds(200);

std::string simplePage(const char* title, const char* heading, const char* paragraph) {
    return std::string("<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>") + title +
           "</title></head><body><main><h1>" + heading + "</h1><p>" + paragraph +
           "</p></main></body></html>\n";
}

const std::string& failurePage() {
    static const std::string page =
        simplePage("Sonvela sign-in failed", "Sign-in didn't work",
                   "Go back to Sonvela and try again. You can also type the 6-digit code from the email.");
    return page;
}

const std::string& usedPage() {
    static const std::string page =
        simplePage("Sonvela sign-in link already used", "This link was already used",
                   "Go back to Sonvela. You can close this tab.");
    return page;
}

void sendPage(httplib::Response& response, const std::string& html) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_content(html, "text/html; charset=utf-8");
}

// Compares secrets without stopping at the first difference.
bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// An optional "-" then digits, up to the first other character; anything unreadable is 0.
int parseExpiresIn(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    std::size_t digitsAt = (begin != end && *begin == '-') ? 1 : 0;
    if (digitsAt >= text.size() || text[digitsAt] < '0' || text[digitsAt] > '9')
        return 0;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    (void)ptr;
    return ec == std::errc() ? value : 0;
}

// What the callback takes is small: a browser's request line and headers and, for the finishing
// page's post, two tokens (the library itself takes a form of at most 8 KiB). A connection brings
// at most this much in all, a body at most kBodyLimit, so a peer can't make the server hold more
// however long it keeps sending.
constexpr std::size_t kRequestLimit = 48 * 1024;
constexpr std::size_t kBodyLimit = 16 * 1024;
constexpr auto kSocketSlice = std::chrono::milliseconds(100);

/// The accepted connection as the library reads it, with the budget above and waits that end when
/// the server stops.
class CappedStream final : public httplib::Stream {
public:
    CappedStream(socket_t sock, std::chrono::milliseconds timeout, std::function<bool()> running)
        : m_sock(sock), m_timeout(timeout), m_running(std::move(running)) {}

    bool is_readable() const override { return ready(POLLIN); }
    bool is_writable() const override { return ready(POLLOUT); }
    ssize_t read(char* ptr, size_t size) override {
        if (m_budget == 0 || !ready(POLLIN))
            return -1;
        const auto n = ::recv(m_sock, ptr, std::min(size, m_budget), 0);
        if (n > 0)
            m_budget -= static_cast<std::size_t>(n);
        return n;
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!ready(POLLOUT))
            return -1;
        return ::send(m_sock, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address(::getsockname, ip, port);
    }
    socket_t socket() const override { return m_sock; }

private:
    /// Waits for the socket; a wait to read also ends when the server stops, an answer is still
    /// written out.
    bool ready(short events) const {
        const auto deadline = std::chrono::steady_clock::now() + m_timeout;
        for (;;) {
            pollfd fd{m_sock, events, 0};
            const int n = ::poll(&fd, 1, static_cast<int>(kSocketSlice.count()));
            if (n > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
            if (std::chrono::steady_clock::now() >= deadline || (events == POLLIN && !m_running()))
                return false;
        }
    }
    template <typename Query> void address(Query query, std::string& ip, int& port) const {
        sockaddr_in addr{};
        socklen_t length = sizeof addr;
        char text[INET_ADDRSTRLEN] = {};
        if (query(m_sock, reinterpret_cast<sockaddr*>(&addr), &length) == 0 && addr.sin_family == AF_INET &&
            ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text)) {
            ip = text;
            port = ntohs(addr.sin_port);
        }
    }

    socket_t m_sock;
    std::chrono::milliseconds m_timeout;
    std::function<bool()> m_running;
    std::size_t m_budget = kRequestLimit;
};

/// The library's server, reading each connection through a CappedStream: one request, then closed.
class CappedServer final : public httplib::Server {
public:
    CappedServer() { set_payload_max_length(kBodyLimit); }

private:
    bool process_and_close_socket(socket_t sock) override {
        const auto timeout =
            std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_);
        CappedStream stream(sock, std::chrono::duration_cast<std::chrono::milliseconds>(timeout),
                            [this] { return svr_sock_ != INVALID_SOCKET; });
        bool closed = false;
        const bool served = process_request(stream, true, closed, nullptr);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return served;
    }
};

} // namespace

struct LoopbackServer::Impl {
    LoopbackPorts ports;
    CappedServer server;
    NamedThread thread;
    std::atomic<bool> loopEnded{false};
    int port = 0;
    std::string nonce = randomUrlToken(kNonceBytes);
    // Rides in the redirect address and comes back on every visit the link leads to; the nonce
    // is only ever shown to a visit that brought it.
    std::string state = randomUrlToken(kNonceBytes);

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<CallbackResult> result;
    bool cancelled = false;
    std::optional<bool> signedIn; ///< the outcome, once the program knows it

    bool hostMatches(const httplib::Request& request) const {
        return request.get_header_value("Host") == "127.0.0.1:" + std::to_string(port);
    }

    bool delivered() {
        std::lock_guard lock(mutex);
        return result.has_value();
    }

    void deliver(CallbackResult&& incoming) {
        {
            std::lock_guard lock(mutex);
            if (result)
                return;
            result = std::move(incoming);
        }
        changed.notify_all();
    }

    bool stateMatches(const httplib::Request& request) const {
        return sameSecret(request.get_param_value("state"), state);
    }

    // Only a visit with this attempt's state counts: any page can make the browser open our
    // address, but none knows the state. Only the first result counts; a replayed visit is refused.
    void onCallbackGet(const httplib::Request& request, httplib::Response& response) {
        if (!hostMatches(request)) {
            response.status = 403;
            return;
        }
        if (!stateMatches(request)) {
            response.status = 403;
            sendPage(response, failurePage());
            return;
        }
        if (delivered()) {
            response.status = 409;
            sendPage(response, usedPage());
            return;
        }
        if (request.has_param("error")) {
            CallbackResult failed;
            failed.error = request.get_param_value("error");
            failed.errorDescription = request.get_param_value("error_description");
            deliver(std::move(failed));
            sendPage(response, failurePage());
        } else if (request.has_param("code")) {
            CallbackResult granted;
            granted.code = request.get_param_value("code");
            deliver(std::move(granted));
            // The code is not a sign-in yet: it still has to be traded and its account checked.
            sendPage(response, waitingPage());
        } else {
            sendPage(response, finishingPage(nonce));
        }
    }

    // The page's ask how the sign-in went, held until the program says or the wait ends.
    void onOutcomeGet(const httplib::Request& request, httplib::Response& response) {
        if (!hostMatches(request) || !stateMatches(request)) {
            response.status = 403;
            return;
        }
        std::unique_lock lock(mutex);
        changed.wait_for(lock, kOutcomeHold, [this] { return signedIn.has_value() || cancelled; });
        const char* outcome = signedIn    ? (*signedIn ? "signed-in" : "failed")
                              : cancelled ? "ended"
                                          : "pending";
        lock.unlock();
        response.set_header("Cache-Control", "no-store");
        response.set_content(outcome, "text/plain; charset=utf-8");
    }

    void onCallbackPost(const httplib::Request& request, httplib::Response& response) {
        const auto accessToken = request.get_param_value("access_token");
        if (!hostMatches(request) || !stateMatches(request) ||
            !sameSecret(request.get_param_value("nonce"), nonce) || accessToken.empty()) {
            response.status = 403;
            return;
        }
        if (delivered()) {
            response.status = 409;
            return;
        }
        CallbackResult tokens;
        tokens.accessToken = accessToken;
        tokens.refreshToken = request.get_param_value("refresh_token");
        tokens.expiresIn = parseExpiresIn(request.get_param_value("expires_in"));
        deliver(std::move(tokens));
        response.status = 204;
    }
};

LoopbackServer::LoopbackServer(LoopbackPorts ports) : m_impl(std::make_unique<Impl>()) {
    m_impl->ports = ports;
    auto& server = m_impl->server;
    server.set_keep_alive_max_count(1);
    // The library's default also sets SO_REUSEPORT, which would let a second process bind the same
    // port and take the callback; plain address reuse only skips lingering closed connections.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    Impl* impl = m_impl.get();
    server.Get(kCallbackPath,
               [impl](const httplib::Request& rq, httplib::Response& rs) { impl->onCallbackGet(rq, rs); });
    server.Post(kCallbackPath,
                [impl](const httplib::Request& rq, httplib::Response& rs) { impl->onCallbackPost(rq, rs); });
    server.Get(kOutcomePath,
               [impl](const httplib::Request& rq, httplib::Response& rs) { impl->onOutcomeGet(rq, rs); });
}

LoopbackServer::~LoopbackServer() {
    stop();
}

bool LoopbackServer::listenOnLoopback() {
    auto& impl = *m_impl;
    // Bound before: serving unless its loop has ended (stopped), which a new bind cannot undo.
    if (impl.port != 0)
        return !impl.loopEnded;
    for (int port = impl.ports.first; port <= impl.ports.last; ++port) {
        if (impl.server.bind_to_port("127.0.0.1", port)) {
            impl.port = port;
            break;
        }
    }
    if (impl.port == 0) {
        spdlog::error("auth: every loopback port {}-{} is taken", impl.ports.first, impl.ports.last);
        return false;
    }
    impl.thread = NamedThread("auth-loopback", [&impl] {
        impl.server.listen_after_bind();
        impl.loopEnded = true;
    });
    while (!impl.server.is_running() && !impl.loopEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (impl.loopEnded) {
        // The loop ended before or just after it started: nothing would answer the link.
        impl.thread.join();
        spdlog::error("auth: the loopback server on 127.0.0.1:{} stopped at once", impl.port);
        return false;
    }
    spdlog::info("auth: loopback listening on 127.0.0.1:{}", impl.port);
    return true;
}

std::string LoopbackServer::loopbackRedirectUri() const {
    return "http://127.0.0.1:" + std::to_string(m_impl->port) + kCallbackPath + "?state=" + m_impl->state;
}

int LoopbackServer::port() const {
    return m_impl->port;
}

std::optional<CallbackResult> LoopbackServer::waitForResult(std::chrono::milliseconds timeout,
                                                            const platform::Clock* clock) {
    const auto& time = clock ? *clock : platform::systemClock();
    return waitForResultUntil(time.now() + timeout, time);
}

std::optional<CallbackResult>
LoopbackServer::waitForResultUntil(std::chrono::steady_clock::time_point deadline,
                                   const platform::Clock& time) {
    auto& impl = *m_impl;
    std::unique_lock lock(impl.mutex);
    // Waited in slices, so a clock that a test moves ends the wait without real waiting.
    for (auto now = time.now(); now < deadline; now = time.now()) {
        const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, kClockSlice);
        if (impl.changed.wait_for(lock, slice, [&impl] { return impl.result.has_value() || impl.cancelled; }))
            break;
    }
    return impl.result;
}

void LoopbackServer::cancelWait() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->cancelled = true;
    }
    m_impl->changed.notify_all();
}

void LoopbackServer::finish(bool signedIn) {
    {
        std::lock_guard lock(m_impl->mutex);
        if (!m_impl->signedIn)
            m_impl->signedIn = signedIn;
        m_impl->cancelled = true;
    }
    m_impl->changed.notify_all();
}

void LoopbackServer::stop() {
    cancelWait();
    if (m_impl->server.is_running())
        m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

namespace {

// Shared by both pages: the heading says "Finishing sign-in…" until Sonvela has traded the code or
// the tokens and checked the account; a page that can no longer ask sends the member back.
constexpr const char* kPageHead = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Finishing Sonvela sign-in</title></head>
<body><main><h1 id="status">Finishing sign-in…</h1></main>
<script>
(function () {
  var failed = "Sign-in didn't work. Go back to Sonvela and try again.";
  var ended = "Go back to Sonvela: it says whether you're signed in.";
  var heading = document.getElementById("status");
  var state = new URLSearchParams(window.location.search).get("state") || "";
  function watch() {
    fetch("/sonvela/outcome?state=" + encodeURIComponent(state), {cache: "no-store"})
      .then(function (answer) { return answer.ok ? answer.text() : "failed"; })
      .then(function (outcome) {
        if (outcome === "pending") { watch(); return; }
        heading.textContent = outcome === "signed-in" ? "You're signed in. You can close this tab."
                            : outcome === "failed" ? failed : ended;
      }, function () { heading.textContent = ended; });
  }
)";

constexpr const char* kPageTail = R"(})();
</script>
</body></html>
)";

} // namespace

std::string finishingPage(const std::string& nonce) {
    static const std::string head =
        std::string(kPageHead) + R"(  var params = new URLSearchParams(window.location.hash.substring(1));
  if (!params.has("access_token")) { heading.textContent = failed; return; }
  params.set("state", new URLSearchParams(window.location.search).get("state") || "");
  params.set("nonce", ')";
    static const std::string tail = std::string(R"(');
  var path = window.location.pathname;
  fetch(path, {method: "POST", headers: {"Content-Type": "application/x-www-form-urlencoded"},
               body: params.toString()})
    .then(function (answer) {
      if (answer.ok) watch(); else heading.textContent = failed;
    }, function () { heading.textContent = failed; })
    .then(function () { history.replaceState(null, "", path); });
)") + kPageTail;
    return head + nonce + tail;
}

std::string waitingPage() {
    static const std::string page = std::string(kPageHead) + "  watch();\n" + kPageTail;
    return page;
}

} // namespace sonvela::auth
