// These tests bind the fixed callback ports, so their binary runs serially.
#include "auth/loopback_server.h"

#include "port_holder.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

namespace sonvela::auth {
namespace {

using std::chrono::milliseconds;

/// The path and query of the server's redirect address, its state value, and the nonce its
/// finishing page posts back.
struct Redirect {
    // Keeps the query with the state, so a test adds "&code=abc" to it directly.
    std::string path;
    std::string state;
    std::string nonce;
};

// Reads the state from the address and the nonce from the page behind it. That one visit carries
// no result, so the attempt is still open afterwards; the server has to be listening already.
Redirect redirectOf(const LoopbackServer& server) {
    const auto uri = server.loopbackRedirectUri();
    const std::string prefix = "http://127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(uri.rfind(prefix + "/sonvela/callback?state=", 0), 0u) << uri;
    const auto state = uri.substr(uri.find("state=") + 6);
    httplib::Client http("127.0.0.1", server.port());
    const auto page = http.Get("/sonvela/callback?state=" + state);
    EXPECT_TRUE(page);
    const std::string needle = "params.set(\"nonce\", '";
    // Without a page the position is npos, so the failure is reported by the expectation and the
    // nonce stays empty.
    const auto at = page ? page->body.find(needle) : std::string::npos;
    EXPECT_NE(at, std::string::npos);
    std::string nonce;
    if (at != std::string::npos) {
        const auto from = at + needle.size();
        nonce = page->body.substr(from, page->body.find('\'', from) - from);
    }
    return {uri.substr(prefix.size()), state, nonce};
}

class LoopbackServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An assertion, so a test's body does not run without a server. The redirect comes second
        // because port, state and page exist only once it listens.
        ASSERT_TRUE(server.listenOnLoopback());
        redirect = redirectOf(server);
    }
    httplib::Client client() { return httplib::Client("127.0.0.1", server.port()); }

    LoopbackServer server;
    Redirect redirect;
};

// A code is no sign-in until it is traded and its account checked: the page says it is finishing.
TEST_F(LoopbackServerTest, ACodeIsDeliveredAndAnsweredWithTheFinishingPage) {
    auto http = client();
    // Both values are 32 characters long, so the check that they differ matters: a test that swaps
    // them is not refused for the length.
    EXPECT_EQ(redirect.nonce.size(), 32u);
    EXPECT_EQ(redirect.state.size(), 32u);
    EXPECT_NE(redirect.state, redirect.nonce);
    const auto response = http.Get(redirect.path + "&code=abc");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_NE(response->body.find("<h1 id=\"status\">Finishing sign-in…</h1>"), std::string::npos);
    EXPECT_EQ(response->body.find("<h1>You're signed in"), std::string::npos);
    // no-store keeps the page out of caches, and no-referrer keeps its address, which holds state
    // and code, from being passed on to other sites.
    EXPECT_EQ(response->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(response->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(response->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const auto result = server.waitForResult(milliseconds(1000));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->code, "abc");
    EXPECT_EQ(result->error, "");
}

// The page asks how the sign-in ended; the answer waits for the program, and only a page that
// knows the attempt's state hears it.
TEST_F(LoopbackServerTest, TheOutcomeWaitsForTheProgramAndNeedsTheState) {
    const std::string ask = "/sonvela/outcome?state=" + redirect.state;
    // Refused at once although no outcome exists yet: the state is checked before the ask is held.
    EXPECT_EQ(client().Get("/sonvela/outcome?state=guess")->status, 403);
    EXPECT_EQ(client().Get("/sonvela/outcome")->status, 403);

    std::optional<std::string> heard;
    // The ask blocks until finish(), so it needs a thread of its own. Whether it arrives before or
    // after the code makes no difference to the answer.
    std::thread page([&] {
        auto http = client();
        if (auto answer = http.Get(ask))
            heard = answer->body;
    });
    ASSERT_EQ(client().Get(redirect.path + "&code=abc")->status, 200);
    ASSERT_TRUE(server.waitForResult(milliseconds(1000)));
    server.finish(false); // the exchange or the account check failed
    page.join();
    // Read after the join, so there is no race with the thread. If no answer came, heard is empty
    // and the comparison fails.
    EXPECT_EQ(heard, "failed");
    // Told once: a later ask hears the same outcome at once.
    const auto again = client().Get(ask);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, "failed");
    EXPECT_EQ(again->get_header_value("Cache-Control"), "no-store");
}

TEST(LoopbackServerOutcome, SignedInAndEndedAreTold) {
    // Each outcome gets a new server, because an attempt keeps the outcome it was given first.
    for (const bool signedIn : {true, false}) {
        LoopbackServer server;
        ASSERT_TRUE(server.listenOnLoopback());
        const auto redirect = redirectOf(server);
        if (signedIn)
            server.finish(true);
        else
            server.cancelWait(); // the member typed the code, or the attempt was dropped
        httplib::Client http("127.0.0.1", server.port());
        // The outcome is set before the ask, so the answer comes at once and no second thread is
        // needed.
        const auto answer = http.Get("/sonvela/outcome?state=" + redirect.state);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, signedIn ? "signed-in" : "ended");
    }
}

TEST_F(LoopbackServerTest, VisitsWithAForeignHostOrWithoutTheStateAreRefused) {
    auto http = client();
    struct Case {
        std::string path;
        httplib::Headers headers;
        int status;
    };
    const std::string bare = "/sonvela/callback";
    const std::vector<Case> cases = {
        {redirect.path + "&code=abc", {{"Host", "localhost:" + std::to_string(server.port())}}, 403},
        {redirect.path + "&code=abc", {{"Host", "127.0.0.1:" + std::to_string(server.port()) + "."}}, 403},
        {redirect.path + "&code=abc", {{"Host", "127.0.0.1:1"}}, 403},
        {"/other?state=" + redirect.state + "&code=abc", {}, 404},
        // What any page can make the browser open: no state, or a guessed one.
        {bare + "?code=abc", {}, 403},
        {bare + "?error=access_denied", {}, 403},
        {bare, {}, 403},
        {bare + "?state=&code=abc", {}, 403},
        {bare + "?state=wrong&error=access_denied", {}, 403},
        {bare + "?state=" + redirect.state + "x&code=abc", {}, 403},
        {bare + "?state=" + redirect.state.substr(1) + "&code=abc", {}, 403},
        {bare + "?state=" + redirect.nonce + "&code=abc", {}, 403},
    };
    for (const auto& c : cases) {
        const auto response = http.Get(c.path, c.headers);
        ASSERT_TRUE(response) << c.path;
        EXPECT_EQ(response->status, c.status) << c.path;
        // A refusal must not show the nonce, since whoever reads it would have half of what a
        // token post needs.
        EXPECT_EQ(response->body.find(redirect.nonce), std::string::npos) << c.path;
    }
    // A wait of 0 ms just looks: none of the refused visits left a result.
    EXPECT_FALSE(server.waitForResult(milliseconds(0)));
    // The attempt is still open: the link itself still counts.
    ASSERT_EQ(http.Get(redirect.path + "&code=abc")->status, 200);
    EXPECT_EQ(server.waitForResult(milliseconds(1000))->code, "abc");
}

TEST_F(LoopbackServerTest, TheFirstResultWinsAndReplaysAreRefused) {
    auto http = client();
    ASSERT_EQ(http.Get(redirect.path + "&code=first")->status, 200);
    const auto replay = http.Get(redirect.path + "&code=second");
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->status, 409);
    EXPECT_EQ(replay->body.find("You're signed in"), std::string::npos);
    // No waiting is needed, as the first visit was answered only after its result had been taken.
    EXPECT_EQ(server.waitForResult(milliseconds(0))->code, "first");
}

TEST_F(LoopbackServerTest, AnErrorWinsOverACode) {
    auto http = client();
    // The visit carries both, and the error decides: the page tells of the failure, the code is
    // left empty, and "%20" in the description arrives as a space.
    const auto response =
        http.Get(redirect.path + "&code=abc&error=access_denied&error_description=Link%20expired");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_NE(response->body.find("Sign-in didn't work"), std::string::npos);
    const auto result = server.waitForResult(milliseconds(1000));
    EXPECT_EQ(result->error, "access_denied");
    EXPECT_EQ(result->errorDescription, "Link expired");
    EXPECT_EQ(result->code, "");
}

TEST_F(LoopbackServerTest, TokensComeBackThroughTheFinishingPage) {
    auto http = client();
    // No code and no error: tokens in an address's fragment are not sent to a server, so this
    // page's script has to read them and post them back.
    const auto page = http.Get(redirect.path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("params.set(\"nonce\", '" + redirect.nonce + "')"), std::string::npos);
    EXPECT_NE(
        page->body.find("params.set(\"state\", new URLSearchParams(window.location.search).get(\"state\")"),
        std::string::npos);
    EXPECT_EQ(page->body.find(redirect.state), std::string::npos) << "the page takes it from its address";
    // replaceState changes the address without loading the page again, so what it carried need not
    // stay in the history.
    EXPECT_NE(page->body.find("history.replaceState"), std::string::npos);
    EXPECT_FALSE(server.waitForResult(milliseconds(0))) << "the page alone delivers nothing";

    struct Case {
        std::string form;
        int status;
    };
    const auto withState = "&state=" + redirect.state;
    // Each form lacks or spoils one thing: a wrong nonce, none, an empty token, no state, a wrong
    // state, and the nonce used as the state.
    const std::vector<Case> refused = {
        {"access_token=t&nonce=wrong" + withState, 403},
        {"access_token=t" + withState, 403},
        {"access_token=&nonce=" + redirect.nonce + withState, 403},
        {"access_token=t&nonce=" + redirect.nonce, 403},
        {"access_token=t&nonce=" + redirect.nonce + "&state=wrong", 403},
        {"access_token=t&nonce=" + redirect.nonce + "&state=" + redirect.nonce, 403},
    };
    for (const auto& c : refused) {
        const auto response = http.Post("/sonvela/callback", c.form, "application/x-www-form-urlencoded");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status) << c.form;
    }
    // The refused posts neither left a result nor used up the attempt, so the correct one below is
    // still taken.
    EXPECT_FALSE(server.waitForResult(milliseconds(0)));

    const auto posted =
        http.Post("/sonvela/callback", "access_token=t&expires_in=3600&nonce=" + redirect.nonce + withState,
                  "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 204);
    const auto result = server.waitForResult(milliseconds(1000));
    EXPECT_EQ(result->accessToken, "t");
    // The form had no refresh_token, which reads as empty, while "3600" arrives as a number.
    EXPECT_EQ(result->refreshToken, "");
    EXPECT_EQ(result->expiresIn, 3600);
}

/// Sends `head`, then `filler` over and over, up to 64 MB, until the server stops taking it;
/// returns how much went out and the status line the server answered with, if any.
std::pair<std::size_t, std::string> floodWith(int port, const std::string& head, const std::string& filler) {
    // A raw socket, as the test has to go on sending after the server stopped reading and then see
    // how much was taken.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::string block;
    // Whole copies of the filler until the block has at least 64 KiB: the 112-byte header line is
    // repeated 586 times, giving 65632 bytes.
    while (block.size() < 65536)
        block += filler;
    std::size_t sent = 0;
    // 64 x 1024 x 1024 = 67108864 bytes. If the server takes them all, sent reaches this value and
    // the callers' checks for less fail.
    constexpr std::size_t kFlood = 64u << 20;
    // MSG_NOSIGNAL turns writing to a closed connection into an error return; otherwise SIGPIPE
    // would end the test program.
    bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
    while (open && sent < kFlood) {
        const auto n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        open = n > 0;
        // Counts what send really took, which may be less than a block. The head is not included.
        sent += open ? static_cast<std::size_t>(n) : 0;
    }
    char answer[64] = {};
    // At most 5 s for the answer; after that recv returns -1 and the status line is empty.
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const auto got = ::recv(fd, answer, sizeof answer - 1, 0);
    ::close(fd);
    const std::string text = got > 0 ? std::string(answer, static_cast<std::size_t>(got)) : std::string();
    // Cuts at the end of the first line. Without a '\r', find gives npos and the whole text is
    // returned.
    return {sent, text.substr(0, text.find('\r'))};
}

// A request is read only as far as a sign-in can need: a flood of headers, or a body declared far
// larger, is refused without the server taking it all in.
TEST_F(LoopbackServerTest, RequestsAreReadOnlyAsFarAsASignInNeeds) {
    // The right Host, so the requests are refused for their size and not for where they claim to
    // go.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    const auto [headerBytes, headerAnswer] =
        floodWith(server.port(), "GET " + redirect.path + " HTTP/1.1\r\n" + host,
                  "X-Filler: " + std::string(100, 'h') + "\r\n");
    EXPECT_LT(headerBytes, 64u << 20) << "the server read every header";

    // The declared length, 67108864, equals the flood's limit, so the body is honest about its
    // size and the server can refuse it from the header.
    const auto [bodyBytes, bodyAnswer] =
        floodWith(server.port(),
                  "POST /sonvela/callback HTTP/1.1\r\n" + host +
                      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 67108864\r\n\r\n",
                  "padding=" + std::string(100, 'b') + "&");
    EXPECT_LT(bodyBytes, 64u << 20) << "the server read the whole body";
    EXPECT_EQ(bodyAnswer, "HTTP/1.1 413 Payload Too Large");

    // A sign-in's own post, tokens of a few kilobytes and all, still goes through.
    const auto posted =
        client().Post("/sonvela/callback",
                      "access_token=" + std::string(6000, 't') + "&refresh_token=" + std::string(1000, 'r') +
                          "&nonce=" + redirect.nonce + "&state=" + redirect.state,
                      "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 204);
    const auto result = server.waitForResult(milliseconds(1000));
    ASSERT_TRUE(result);
    // The token arrives at its full length, neither refused nor cut.
    EXPECT_EQ(result->accessToken.size(), 6000u);
}

TEST(LoopbackServerExpiry, ExpiresInIsReadAsALeadingDecimal) {
    // Digits with an optional minus are read from the start and the rest is ignored, so "12s"
    // gives 12. A leading plus or space, no digits, or a number too large for an int gives 0.
    const std::vector<std::pair<std::string, int>> cases = {
        {"3600", 3600}, {"abc", 0}, {"99999999999", 0}, {"-5", -5}, {"12s", 12}, {"+5", 0},
        {" 5", 0},      {"", 0},    {"-", 0},
    };
    // A new server for each text, because an attempt takes one result and would refuse the next
    // post.
    for (const auto& [text, expected] : cases) {
        LoopbackServer server;
        ASSERT_TRUE(server.listenOnLoopback());
        const auto redirect = redirectOf(server);
        httplib::Client http("127.0.0.1", server.port());
        httplib::Params form = {{"access_token", "t"},
                                {"expires_in", text},
                                {"nonce", redirect.nonce},
                                {"state", redirect.state}};
        ASSERT_EQ(http.Post("/sonvela/callback", form)->status, 204);
        EXPECT_EQ(server.waitForResult(milliseconds(1000))->expiresIn, expected) << text;
    }
}

TEST(LoopbackServerWait, TheTimeOutIsTakenOnTheGivenClock) {
    LoopbackServer server;
    ASSERT_TRUE(server.listenOnLoopback());
    test::ManualClock clock;
    // Atomic, because the waiting thread writes it while this one reads it.
    std::atomic<bool> ended{false};
    // Fixed before the thread starts, so the advances below count in full even if the thread
    // begins to wait later than they happen.
    const auto deadline = clock.now() + std::chrono::seconds(900);
    std::thread waiter([&] {
        (void)server.waitForResultUntil(deadline, clock);
        ended = true;
    });
    clock.advance(std::chrono::seconds(899));
    EXPECT_FALSE(ended);
    clock.advance(std::chrono::seconds(1));
    waiter.join(); // no real 900 s: the wait reads the clock it was given
    EXPECT_TRUE(ended);
}

TEST(LoopbackServerWait, CancelAndTimeOutEndTheWait) {
    LoopbackServer server;
    ASSERT_TRUE(server.listenOnLoopback());
    EXPECT_FALSE(server.waitForResult(milliseconds(0)));
    EXPECT_FALSE(server.waitForResult(milliseconds(20)));

    // Starts out filled, so an empty value after the join proves that the wait returned without a
    // result and not that nothing was assigned.
    CallbackResult sentinel;
    sentinel.code = "sentinel";
    std::optional<CallbackResult> waited = sentinel;
    std::thread waiter([&] { waited = server.waitForResult(std::chrono::seconds(60)); });
    // May run before the thread has begun to wait. The cancellation has to hold for a later wait
    // too, or the join would take the whole 60 s.
    server.cancelWait();
    waiter.join();
    EXPECT_FALSE(waited);

    // A result that is there already survives cancellation.
    httplib::Client http("127.0.0.1", server.port());
    // Cancelling ends the wait but not the server, which still takes visits until stop().
    ASSERT_EQ(http.Get(redirectOf(server).path + "&code=late")->status, 200);
    EXPECT_EQ(server.waitForResult(std::chrono::seconds(60))->code, "late");
    server.stop();
    // A second stop has no further effect, so an owner may stop a server without knowing whether
    // that was done before.
    server.stop();
    EXPECT_FALSE(http.Get("/sonvela/callback")) << "nothing listens after stop";
    EXPECT_FALSE(server.listenOnLoopback()) << "a server whose loop has ended does not serve";
}

TEST(LoopbackServerPorts, TakenPortsAreSkippedAndAllTakenFails) {
    {
        // The inner block gives its ports back at its end; the holder after it needs the whole
        // range.
        test::PortHolder held(48300, 48304);
        LoopbackServer server;
        ASSERT_TRUE(server.listenOnLoopback());
        // The first free one after them; usually 48305.
        EXPECT_GT(server.port(), 48304);
        EXPECT_LE(server.port(), 48309);
        EXPECT_EQ(server.loopbackRedirectUri().rfind(
                      "http://127.0.0.1:" + std::to_string(server.port()) + "/sonvela/callback?state=", 0),
                  0u);
    }
    test::PortHolder all(48300, 48309);
    LoopbackServer server;
    EXPECT_FALSE(server.listenOnLoopback());
    // Port 0 stands for a server that is not listening, so a failed start can be told from the
    // port as well.
    EXPECT_EQ(server.port(), 0);
}

TEST(LoopbackServerPorts, BindsTheLoopbackAddressOnly) {
    LoopbackServer server;
    ASSERT_TRUE(server.listenOnLoopback());
    // Another address of this machine does not reach it.
    httplib::Client other("127.0.0.2", server.port());
    other.set_connection_timeout(1);
    EXPECT_FALSE(other.Get("/sonvela/callback"));
}

} // namespace
} // namespace sonvela::auth
