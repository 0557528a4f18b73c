/*
 * Checks that two adapters over one AuthManager present the same session to the API and to
 * realtime. One test takes that session through signed out, signed in, renewed and expired with
 * the line cut, so its steps depend on their order. The realtime side gets states and a Result,
 * while the API side gets a plain string that is empty when there is no token.
 */
#include "auth/api_token_source.h"
#include "auth/realtime_sign_in.h"
#include "auth_fixture.h"

#include <gtest/gtest.h>

namespace sonvela::test {
namespace {

class SignInAdaptersTest : public AuthFixture {};

TEST_F(SignInAdaptersTest, TheApiAndRealtimeSeesTheSessionThroughTheirOwnInterfaces) {
    auth::ApiTokenSource api(*manager);
    auth::RealtimeSignIn realtime(*manager);
    std::vector<realtime::SignInState> seen;
    auto watch = realtime.watchSignIn([&](realtime::SignInState s) { seen.push_back(s); });

    std::optional<std::string> apiToken;
    api.withAccessToken([&](std::string t) { apiToken = t; }, std::chrono::seconds(60));
    EXPECT_EQ(apiToken, "") << "signed out: requests go without a token";
    EXPECT_EQ(realtime.signInState(), realtime::SignInState::SignedOut);

    signInByCode();
    EXPECT_EQ(seen, (std::vector<realtime::SignInState>{realtime::SignInState::AwaitingLink,
                                                        realtime::SignInState::SignedIn}));
    apiToken.reset();
    // A token with more than 60 s left is handed out before the call returns, so the checks follow
    // without running the UI queue.
    api.withAccessToken([&](std::string t) { apiToken = t; }, std::chrono::seconds(60));
    ASSERT_TRUE(apiToken.has_value());
    EXPECT_EQ(apiToken->rfind("tok-access-", 0), 0u);

    std::optional<Result<std::string>> realtimeToken;
    realtime.accessToken(std::chrono::seconds(60), [&](Result<std::string> r) { realtimeToken = r; });
    EXPECT_EQ(realtimeToken->value(), *apiToken);

    // A 401 from the API renews the token.
    std::optional<std::string> renewed;
    api.withRenewedToken(*apiToken, [&](std::string t) { renewed = t; });
    runUntil([&] { return renewed.has_value(); });
    EXPECT_NE(*renewed, *apiToken);
    EXPECT_FALSE(renewed->empty());

    // A failed refresh gives the API no token, not an old one.
    clock.advance(std::chrono::seconds(3600));
    // The token has just expired, so the next request needs a refresh, and the cut line makes that
    // fail.
    transport->cut = true;
    apiToken.reset();
    api.withAccessToken([&](std::string t) { apiToken = t; }, std::chrono::seconds(60));
    runUntil([&] { return apiToken.has_value(); });
    EXPECT_EQ(*apiToken, "");
}

} // namespace
} // namespace sonvela::test
