/*
 * Drives the client's own sign-in functions over HTTP against a running fake service and checks
 * what they make of its replies. The tests follow a code sign-in through to sign-out, compare
 * refusals by status and error code, and trade the e-mailed link's code through PKCE. For the
 * link, a second loopback server plays the client's callback: sendOtp leaves a link waiting, a
 * request to the control endpoint opens it, and the callback records what arrives.
 */
#include "fakeservice/service_fixture.h"

#include "api/http/curl_transport.h"
#include "auth/hosted_auth.h"
#include "auth/random_tokens.h"
#include "platform/clock.h"
#include "support/loopback_http_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sonvela::fakeservice {
namespace {

/// A POST with no body and no Content-Length, as `curl -X POST` sends it; the whole answer.
std::string bodilessPost(int port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This stays empty when the connection or the send fails, so a caller sees its text checks
    // fail instead of getting a separate error.
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // "Connection: close" makes the server hang up after its answer, which is what ends the
        // read loop below. On a kept-alive connection recv would go on waiting.
        const std::string request = "POST " + path +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
                                    "Connection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char chunk[4096];
            // recv gives 0 when the server closes and -1 on an error, and both end the loop. A
            // reply may be split anywhere, so each piece is appended by its byte count.
            for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
                answer.append(chunk, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    return answer;
}

// The client's own sign-in exchanges against the service, so a drift between the two shows here.
class AuthRoutes : public fixture::ServiceTest {
protected:
    auth::AuthChannel channel() { return auth::AuthChannel{transport, platform::systemClock()}; }
    auth::AuthConfig config() const { return auth::AuthConfig{service->authUrl(), ""}; }

    http::CurlTransport transport;
};

TEST_F(AuthRoutes, SeededCodeSignsInAndTheSessionWorksUntilSignOut) {
    ASSERT_TRUE(
        auth::sendOtp(channel(), config(), account.email, "http://127.0.0.1:48300/sonvela/callback", "c")
            .ok());
    auto session = auth::verifyOtp(channel(), config(), account.email, account.code);
    ASSERT_TRUE(session.ok()) << session.error().message;
    EXPECT_EQ(session.value().userId, account.userId);
    EXPECT_EQ(session.value().email, account.email);
    // This is a lower bound and not an exact time, so the check holds however long the calls
    // before it took.
    EXPECT_GT(session.value().expiresAt, std::chrono::system_clock::now() + std::chrono::minutes(50));

    auto user = auth::fetchUser(channel(), config(), session.value().accessToken, "r", 60);
    ASSERT_TRUE(user.ok()) << user.error().message;
    EXPECT_EQ(user.value().userId, account.userId);

    // A refresh token is good once: the rotated one works, the old one no longer does.
    auto refreshed = auth::refreshSession(channel(), config(), session.value().refreshToken);
    ASSERT_TRUE(refreshed.ok()) << refreshed.error().message;
    EXPECT_NE(refreshed.value().accessToken, session.value().accessToken);
    auto reused = auth::refreshSession(channel(), config(), session.value().refreshToken);
    ASSERT_FALSE(reused.ok());
    EXPECT_EQ(reused.error().code, "refresh_token_not_found");

    // Signing out with the access token must end its refresh token too, or the client could get
    // back in without a new code. The checks below try both.
    ASSERT_TRUE(auth::logout(channel(), config(), refreshed.value().accessToken).ok());
    auto afterLogout = auth::fetchUser(channel(), config(), refreshed.value().accessToken, "r", 60);
    ASSERT_FALSE(afterLogout.ok());
    EXPECT_EQ(afterLogout.error().status, 401);
    EXPECT_FALSE(auth::refreshSession(channel(), config(), refreshed.value().refreshToken).ok());
}

TEST_F(AuthRoutes, RefusesWhatTheRealServiceRefuses) {
    struct Case {
        const char* name;
        std::string email;
        std::string code;
        int status;
        const char* errorCode;
    };
    // The cases show the order of the service's checks: an empty code stops at the field check
    // with 400, before the comparison that answers 403. The first case needs a seeded code other
    // than 000000.
    const Case cases[] = {
        {"wrong code", account.email, "000000", 403, "otp_expired"},
        {"other address", "someone@else.test", account.code, 403, "otp_expired"},
        {"no code", account.email, "", 400, "validation_failed"},
    };
    for (const auto& c : cases) {
        auto result = auth::verifyOtp(channel(), config(), c.email, c.code);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().status, c.status) << c.name;
        EXPECT_EQ(result.error().code, c.errorCode) << c.name;
    }
    // Unlike verifying, asking for a code does tell an unknown address apart, with an error code
    // and message of its own.
    auto unknown = auth::sendOtp(channel(), config(), "someone@else.test", "", "c");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().code, "otp_disabled");
    EXPECT_EQ(unknown.error().message, "Signups not allowed for otp");

    // The address is matched without regard to case, as e-mail hosts do.
    std::string shouted = account.email;
    for (auto& ch : shouted)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(auth::verifyOtp(channel(), config(), shouted, account.code).ok());

    EXPECT_FALSE(auth::refreshSession(channel(), config(), "not-a-token").ok());
    auto stranger = auth::fetchUser(channel(), config(), "not-a-token", "", 60);
    ASSERT_FALSE(stranger.ok());
    EXPECT_EQ(stranger.error().status, 401);
}

// The link of the e-mail, opened through the control endpoint, reaches the client's loopback address
// with a code that only the attempt's own PKCE verifier can trade, once.
TEST_F(AuthRoutes, OpenedLinkBringsACodeThatOnlyItsVerifierTrades) {
    test::LoopbackHttpServer callback;
    // The callback handler runs on a server thread, not the test's, so it adds to `arrived` under
    // this lock.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> arrived; // query, code
    callback.server().Get("/sonvela/callback", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        // The target holds path and query as they were sent, so the test can compare the whole
        // address and notice an added or dropped parameter.
        arrived.emplace_back(req.target, req.get_param_value("code"));
        res.set_content("signed in", "text/plain");
    });
    callback.start();
    httplib::Client control("127.0.0.1", service->ports().api);
    // The service opens the link while it handles this request. The callback has therefore run by
    // the time Post returns, and the tests can look at `arrived` without waiting.
    auto openLink = [&] { return control.Post("/dev/sign-in-link", "{}", "application/json"); };
    const std::string redirect = callback.url() + "/sonvela/callback?state=attempt-1";

    const auto pkce = auth::makePkcePair();
    ASSERT_TRUE(auth::sendOtp(channel(), config(), account.email, redirect, pkce.challenge).ok());
    auto opened = openLink();
    ASSERT_TRUE(opened && opened->status == 200);
    EXPECT_EQ(nlohmann::json::parse(opened->body)["data"]["status"], 200);
    std::string code;
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(arrived.size(), 1u);
        EXPECT_EQ(arrived[0].first, "/sonvela/callback?state=attempt-1&code=" + arrived[0].second)
            << "the state is kept and the code alone is added";
        code = arrived[0].second;
    }
    ASSERT_FALSE(code.empty());
    auto session = auth::exchangeCode(channel(), config(), code, pkce.verifier);
    ASSERT_TRUE(session.ok()) << session.error().message;
    EXPECT_EQ(session.value().userId, account.userId);
    EXPECT_FALSE(auth::exchangeCode(channel(), config(), code, pkce.verifier).ok()) << "a code is good once";

    // Another attempt: the wrong verifier gets nothing and uses the code up.
    ASSERT_TRUE(auth::sendOtp(channel(), config(), account.email, redirect, pkce.challenge).ok());
    ASSERT_TRUE(openLink() && arrived.size() == 2u);
    // A fresh pair gives a well-formed verifier that doesn't fit the challenge sent, so the
    // refusal comes from the mismatch and not from a malformed value.
    const auto wrong =
        auth::exchangeCode(channel(), config(), arrived[1].second, auth::makePkcePair().verifier);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().code, "flow_state_not_found");
    EXPECT_FALSE(auth::exchangeCode(channel(), config(), arrived[1].second, pkce.verifier).ok());

    // A link that would lead anywhere but the allow-listed callback address with its state value is
    // never opened.
    for (const std::string& elsewhere :
         {std::string("http://example.com/sonvela/callback"),
          std::string("http://127.0.0.1.example.com:80/x"),
          std::string("https://127.0.0.1:48300/sonvela/callback"), std::string(""),
          callback.url() + "/sonvela/callback", callback.url() + "/sonvela/callback?state=",
          redirect + "&next=/elsewhere", callback.url() + "/elsewhere?state=attempt-1",
          callback.url() + "/sonvela/callback/?state=attempt-1"}) {
        // Asking for the code succeeds even with these addresses, so the refusal shows only when
        // the link is opened. Several are near misses: 127.0.0.1.example.com begins like the
        // loopback address, and "?state=" has the name but no value, so a plain prefix or presence
        // test would let them through.
        ASSERT_TRUE(auth::sendOtp(channel(), config(), account.email, elsewhere, pkce.challenge).ok());
        auto refused = openLink();
        ASSERT_TRUE(refused) << elsewhere;
        EXPECT_EQ(refused->status, 404) << elsewhere;
    }
    // These are still the two arrivals from the attempts above. Several refused addresses point at
    // this very server, so a link opened by mistake could show up here.
    EXPECT_EQ(arrived.size(), 2u);
}

// The README's own line, `curl -X POST …/dev/sign-in-link`, sends neither a body nor its length.
TEST_F(AuthRoutes, BodilessPostOpensTheSignInLink) {
    test::LoopbackHttpServer callback;
    // The handler counts on a server thread while the test reads the value, hence the atomic.
    std::atomic<int> arrived{0};
    callback.server().Get("/sonvela/callback", [&](const httplib::Request&, httplib::Response& res) {
        ++arrived;
        res.set_content("signed in", "text/plain");
    });
    callback.start();
    // No link has been asked for yet, so a 404 is expected. Checking the message as well tells it
    // apart from an unknown route's 404.
    const auto none = bodilessPost(service->ports().api, "/dev/sign-in-link");
    EXPECT_NE(none.find(" 404 "), std::string::npos) << none;
    EXPECT_NE(none.find("No sign-in link is waiting"), std::string::npos) << none;

    ASSERT_TRUE(auth::sendOtp(channel(), config(), account.email,
                              callback.url() + "/sonvela/callback?state=s", auth::makePkcePair().challenge)
                    .ok());
    const auto opened = bodilessPost(service->ports().api, "/dev/sign-in-link");
    // rfind from position 0 can match only at the very start, so this is a starts-with test on the
    // status line.
    EXPECT_EQ(opened.rfind("HTTP/1.1 200", 0), 0u) << opened;
    EXPECT_EQ(arrived.load(), 1);
}

} // namespace
} // namespace sonvela::fakeservice
