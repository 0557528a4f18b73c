/*
 * Checks the sign-in client functions against a scripted transport, with no network and a
 * hand-driven clock. Each test sets the next answer or failure on the fake, calls a function
 * through the shared channel and config, then inspects the returned result, the recorded requests,
 * or both. Together the tests pin down the exact wire format, how service errors are read, which
 * successful answers are rejected, how expiry is worked out, and when a request is retried or not
 * sent at all.
 */
#include "auth/hosted_auth.h"

#include "api/http/http_transport.h"
#include "support/fake_http_transport.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::auth {
namespace {

using nlohmann::json;
using test::FakeHttpTransport;

// Compares names exactly, including case, and returns the first match. The marker lets a test tell
// a missing header from one sent with an empty value.
std::string header(const http::HttpRequest& request, const std::string& name) {
    for (const auto& [key, value] : request.headers)
        if (key == name)
            return value;
    return "<absent>";
}

class HostedAuthTest : public ::testing::Test {
protected:
    FakeHttpTransport http;
    test::ManualClock clock;
    // Members are initialised in declaration order, so http and clock have to stay above the
    // channel that is built from them.
    AuthChannel channel{http, clock};
    AuthConfig config{"https://auth.example.test", "anon"};

    // Keeps the request list in the fixture so the returned reference has something to point into.
    // The next call overwrites that list, so copy the result if it must outlive it. At least one
    // request must have been made, since back() on an empty list is undefined.
    const http::HttpRequest& last() {
        m_requests = http.requests();
        return m_requests.back();
    }

private:
    std::vector<http::HttpRequest> m_requests;
};

TEST_F(HostedAuthTest, RequestsCarryTheirPathQueryHeadersAndCompactBodies) {
    // This one answer serves the calls below until the user request needs a different body; the
    // tokens in it are what verify, exchange and refresh need to succeed.
    http.respond(200, R"({"access_token":"a","refresh_token":"r"})");

    ASSERT_TRUE(sendOtp(channel, config, "zoë@example.test",
                        "http://127.0.0.1:48300/sonvela/callback?state=x", "ch"));
    auto request = last();
    EXPECT_EQ(request.method, "POST");
    // The redirect's own ?state=x is percent-encoded too (%3F and %3D), so it stays inside
    // redirect_to and isn't read as part of the outer query.
    EXPECT_EQ(request.url,
              "https://auth.example.test/auth/v1/otp?redirect_to=http%3A%2F%2F127.0.0.1%3A48300%2F"
              "sonvela%2Fcallback%3Fstate%3Dx");
    EXPECT_EQ(
        request.body,
        "{\"code_challenge\":\"ch\",\"code_challenge_method\":\"s256\",\"create_user\":false,\"email\":\"zoë@"
        "example.test\"}");
    EXPECT_EQ(header(request, "apikey"), "anon");
    EXPECT_EQ(header(request, "Content-Type"), "application/json");
    // Before sign-in there is no access token, so the key travels in apikey alone.
    EXPECT_EQ(header(request, "Authorization"), "<absent>");
    EXPECT_EQ(request.timeout, std::chrono::milliseconds(20000));
    EXPECT_FALSE(request.followRedirects);

    ASSERT_TRUE(sendOtp(channel, config, "a@b.c", "", "ch"));
    // An empty redirect still sends the parameter, with nothing after the equals sign.
    EXPECT_EQ(last().url, "https://auth.example.test/auth/v1/otp?redirect_to=");

    ASSERT_TRUE(verifyOtp(channel, config, "a@b.c", "123456"));
    EXPECT_EQ(last().url, "https://auth.example.test/auth/v1/verify");
    EXPECT_EQ(last().body, R"({"email":"a@b.c","token":"123456","type":"email"})");

    ASSERT_TRUE(exchangeCode(channel, config, "code1", "verifier1"));
    EXPECT_EQ(last().url, "https://auth.example.test/auth/v1/token?grant_type=pkce");
    EXPECT_EQ(last().body, R"({"auth_code":"code1","code_verifier":"verifier1"})");

    ASSERT_TRUE(refreshSession(channel, config, "r1"));
    EXPECT_EQ(last().url, "https://auth.example.test/auth/v1/token?grant_type=refresh_token");
    EXPECT_EQ(last().body, R"({"refresh_token":"r1"})");

    http.respond(200, R"({"id":"u1","email":"a@b.c"})");
    ASSERT_TRUE(fetchUser(channel, config, "acc", "ref", 60));
    EXPECT_EQ(last().method, "GET");
    EXPECT_EQ(last().url, "https://auth.example.test/auth/v1/user");
    EXPECT_EQ(header(last(), "Authorization"), "Bearer acc");
    // A GET has no body, so no content type is announced.
    EXPECT_EQ(header(last(), "Content-Type"), "<absent>");

    ASSERT_TRUE(logout(channel, config, "acc"));
    EXPECT_EQ(last().url, "https://auth.example.test/auth/v1/logout");
    EXPECT_EQ(last().body, "");
    EXPECT_EQ(header(last(), "Authorization"), "Bearer acc");
}

TEST_F(HostedAuthTest, ErrorsTakeTheServiceCodeAndMessageInOrder) {
    struct Case {
        int status;
        std::string body;
        std::string code;
        std::string message;
    };
    // The cases fix the order of choice. For the code: error_code, then error, then code, then
    // http_ plus the status; msg wins over message. A value of the wrong type is passed over, so
    // error_code 17 gives way to "bad". In the last case the array nested 60000 deep makes the
    // whole body count as unreadable, so its error and msg are ignored as well.
    const std::vector<Case> cases = {
        {502, "<html>bad gateway</html>", "http_502", "Request failed"},
        {429, "", "http_429", "Request failed"},
        {400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})", "invalid_grant",
         "Invalid Refresh Token"},
        {403, R"({"error_code":"otp_expired","error":"x","msg":"Token expired","message":"other"})",
         "otp_expired", "Token expired"},
        {400, R"({"error_code":17,"error":"bad","code":"c"})", "bad", "Request failed"},
        {422, R"({"code":"weak","message":"Too weak"})", "weak", "Too weak"},
        {500, R"(["not","an","object"])", "http_500", "Request failed"},
        {500, R"({"error":"x","msg":"m","more":)" + std::string(60000, '[') + std::string(60000, ']') + "}",
         "http_500", "Request failed"},
    };
    for (const auto& c : cases) {
        http.respond(c.status, c.body);
        const auto result = verifyOtp(channel, config, "a@b.c", "1");
        // Cut to 60 characters because one body is over 120000 characters long and would flood the
        // failure output.
        ASSERT_FALSE(result) << c.body.substr(0, 60);
        EXPECT_EQ(result.error().status, c.status) << c.body.substr(0, 60);
        EXPECT_EQ(result.error().code, c.code) << c.body.substr(0, 60);
        EXPECT_EQ(result.error().message, c.message) << c.body.substr(0, 60);
        EXPECT_EQ(result.error().details, "");
    }
}

TEST_F(HostedAuthTest, SuccessWithoutAUsableSessionIsAParseError) {
    // The rejected bodies include valid JSON: an access token that is missing, empty or holds a
    // line break, which would split the Authorization header it is later sent in, and an
    // expires_in that is present but not a number. Leaving expires_in out altogether is accepted,
    // as the expiry test shows.
    const std::vector<std::string> bodies = {"",
                                             "not json",
                                             "[1,2]",
                                             "{}",
                                             R"({"refresh_token":"r"})",
                                             R"({"access_token":""})",
                                             R"({"access_token":"a\r\nX-Evil: 1"})",
                                             R"({"access_token":"a","expires_in":"soon"})",
                                             R"({"access_token":"a","expires_in":null})",
                                             R"({"access_token":"a","user":)" + std::string(60000, '[') +
                                                 std::string(60000, ']') + "}"};
    for (const auto& body : bodies) {
        http.respond(200, body);
        const auto result = verifyOtp(channel, config, "a@b.c", "1");
        ASSERT_FALSE(result) << body.substr(0, 60);
        // The HTTP status stays 200, so callers have to look at the code to tell this from a
        // refusal by the service.
        EXPECT_EQ(result.error().status, 200);
        EXPECT_EQ(result.error().code, "parse");
        EXPECT_EQ(result.error().message, "The sign-in server sent something unreadable");
    }
}

TEST_F(HostedAuthTest, SessionsReadTheirExpiryAndUser) {
    // Expected times are built from this single reading, so the clock must not move while the
    // cases run.
    const auto now = clock.wallNow();
    using std::chrono::seconds;
    struct Case {
        std::string body;
        std::chrono::system_clock::time_point expiresAt;
    };
    // A numeric expires_at is taken as absolute seconds, with the fraction dropped. As a string it
    // is skipped and expires_in decides, giving now + 120; with neither, the session lasts 3600
    // seconds. Relative values are also cut to whole seconds, 90.9 becoming 90, and 1e10 is held
    // at 2147483647.
    const std::vector<Case> cases = {
        {R"({"access_token":"a","expires_at":1800000000.75})",
         std::chrono::system_clock::time_point(seconds(1800000000))},
        {R"({"access_token":"a","expires_at":1800000001})",
         std::chrono::system_clock::time_point(seconds(1800000001))},
        {R"({"access_token":"a","expires_at":"1800000000","expires_in":120})", now + seconds(120)},
        {R"({"access_token":"a"})", now + seconds(3600)},
        // Past the int range, the expiry is held at the range's end, never wrapped into the past.
        {R"({"access_token":"a","expires_in":1e10})", now + seconds(std::numeric_limits<int>::max())},
        {R"({"access_token":"a","expires_in":10000000000})", now + seconds(std::numeric_limits<int>::max())},
        {R"({"access_token":"a","expires_in":-1e300})", now + seconds(std::numeric_limits<int>::min())},
        {R"({"access_token":"a","expires_in":90.9})", now + seconds(90)},
    };
    for (const auto& c : cases) {
        http.respond(200, c.body);
        const auto result = refreshSession(channel, config, "r");
        ASSERT_TRUE(result) << c.body;
        EXPECT_EQ(result.value().expiresAt, c.expiresAt) << c.body;
        // An answer without a user block is still a usable session; the identity fields are just
        // empty.
        EXPECT_EQ(result.value().userId, "");
        EXPECT_EQ(result.value().email, "");
    }
    http.respond(200, R"({"access_token":"a","refresh_token":"r2","user":{"id":"u","email":"e@x"}})");
    const auto full = refreshSession(channel, config, "r");
    ASSERT_TRUE(full);
    EXPECT_EQ(full.value().accessToken, "a");
    EXPECT_EQ(full.value().refreshToken, "r2");
    EXPECT_EQ(full.value().userId, "u");
    EXPECT_EQ(full.value().email, "e@x");
}

TEST_F(HostedAuthTest, FetchUserBuildsTheSessionFromTheHandedOverTokens) {
    http.respond(200, R"({"id":"u7","email":"e@x"})");
    // A lifetime of zero or below isn't taken literally, which would make the session expired at
    // birth; it falls back to 3600 seconds.
    for (int expiresIn : {0, -5}) {
        const auto result = fetchUser(channel, config, "acc", "", expiresIn);
        ASSERT_TRUE(result);
        EXPECT_EQ(result.value().expiresAt, clock.wallNow() + std::chrono::seconds(3600));
        // An empty refresh token is accepted and handed back unchanged.
        EXPECT_EQ(result.value().refreshToken, "");
        EXPECT_EQ(result.value().userId, "u7");
    }
    EXPECT_EQ(fetchUser(channel, config, "acc", "r", 90).value().expiresAt,
              clock.wallNow() + std::chrono::seconds(90));
    const auto before = http.requests().size();
    // The token goes into a header, so a line break in it is refused up front with the same code
    // as an unreadable answer.
    EXPECT_EQ(fetchUser(channel, config, "acc\nHost: evil", "r", 90).error().code, "parse");
    EXPECT_EQ(http.requests().size(), before) << "a token that would break the header is never sent";
}

TEST_F(HostedAuthTest, TransportFailuresAreNetworkErrorsAndOnlyTheCodeExchangeRetries) {
    test::LogCapture log;
    http.fail(Error{0, "timeout", "Timeout was reached", {}});
    const auto refreshed = refreshSession(channel, config, "r");
    EXPECT_EQ(refreshed.error().status, 0);
    // The transport's own code, here "timeout", is replaced by "network" with status 0, while its
    // message is kept for the caller.
    EXPECT_EQ(refreshed.error().code, "network");
    EXPECT_EQ(refreshed.error().message, "Timeout was reached");
    EXPECT_EQ(http.requests().size(), 1u);

    int calls = 0;
    // Fails the first call and answers the second, so the result must come from the retry: status
    // 400 and its error code, not the timeout. The handler holds calls by reference, which is why
    // the counter is reset between the parts below and not declared again.
    http.onRequest([&](const http::HttpRequest&) -> Result<http::HttpResponse> {
        if (++calls == 1)
            return Error{0, "timeout", "Timeout was reached", {}};
        return http::HttpResponse{400, {}, R"({"error_code":"bad_code_verifier"})", {}};
    });
    const auto exchanged = exchangeCode(channel, config, "c", "v");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(exchanged.error().status, 400);
    EXPECT_EQ(exchanged.error().code, "bad_code_verifier");
    EXPECT_TRUE(
        log.contains("[warning] auth: code exchange network error (Timeout was reached), retrying once"));

    calls = 0;
    http.onRequest([&](const http::HttpRequest&) -> Result<http::HttpResponse> {
        // Both attempts fail with different messages, which shows that the error reported is the
        // one from the last attempt.
        return Error{0, "network", ++calls == 1 ? "first" : "second", {}};
    });
    EXPECT_EQ(exchangeCode(channel, config, "c", "v").error().message, "second");

    calls = 0;
    http.onRequest([&](const http::HttpRequest&) -> Result<http::HttpResponse> {
        ++calls;
        return http::HttpResponse{500, {}, "", {}};
    });
    EXPECT_FALSE(exchangeCode(channel, config, "c", "v"));
    EXPECT_EQ(calls, 1) << "an HTTP answer is never retried";
}

TEST_F(HostedAuthTest, SendAndLogoutJudgeOnlyTheStatus) {
    http.respond(200, "not json at all");
    EXPECT_TRUE(sendOtp(channel, config, "a@b.c", "", "ch"));
    http.respond(401, "");
    // A 401 counts as a successful logout, whereas a 500 is still reported as an error.
    EXPECT_TRUE(logout(channel, config, "acc"));
    http.respond(500, "");
    EXPECT_EQ(logout(channel, config, "acc").error().status, 500);
    http.respond(404, R"({"msg":"No user"})");
    // The body is ignored on success but still read on failure, to find the message.
    EXPECT_EQ(sendOtp(channel, config, "a@b.c", "", "ch").error().message, "No user");
}

TEST_F(HostedAuthTest, TextThatIsNotUtf8IsRefusedBeforeSending) {
    // The byte 0xff can't occur in UTF-8, so this text can't be put in a JSON body; the empty
    // request list shows that the refusal happens locally.
    const auto result = verifyOtp(channel, config, "a@b.c", "\xff\xfe");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "encoding");
    EXPECT_TRUE(http.requests().empty());
}

} // namespace
} // namespace sonvela::auth
