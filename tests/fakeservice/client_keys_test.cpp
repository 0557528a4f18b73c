/*
 * Runs the client's own sign-in and API classes against a fake service started with one key for
 * each of its two servers. Right and wrong keys are sent with otherwise equal requests, so a
 * refusal can only come from the key. The auth server answers a wrong one with 401, the API server
 * with 403 and a code.
 */
#include "fakeservice/fake_service.h"
#include "fakeservice/service_fixture.h"

#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "auth/hosted_auth.h"
#include "core/executor.h"
#include "platform/clock.h"
#include "sdk/request.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace sonvela::fakeservice {
namespace {

// With keys set, the client's own requests pass and the same requests with a wrong key do not.
TEST(ClientKeys, ServersAdmitOnlyRequestsWithTheirKey) {
    auto seed = loadSeedFile(fixture::sampleSeedPath(), std::chrono::system_clock::now());
    ASSERT_TRUE(seed.ok());
    // Copied now, because the seed is moved into the service on the next line.
    const SeedAccount account = seed.value().account;
    FakeService service(std::move(seed).value(), ClientKeys{"api-key-1", "anon-key-1"});
    ASSERT_TRUE(service.start({}).ok());

    http::CurlTransport transport;
    const auth::AuthChannel channel{transport, platform::systemClock()};
    // The wrong key is tried between sending the code and the successful check, so the last call
    // also shows that a refused attempt does not use the code up.
    ASSERT_TRUE(auth::sendOtp(channel, {service.authUrl(), "anon-key-1"}, account.email, "", "c").ok());
    const auto refused = auth::verifyOtp(channel, {service.authUrl(), "other"}, account.email, account.code);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().status, 401);
    EXPECT_EQ(refused.error().message, "Invalid API key");
    EXPECT_TRUE(
        auth::verifyOtp(channel, {service.authUrl(), "anon-key-1"}, account.email, account.code).ok());

    // Tasks handed to this function run at once on the calling thread, so the test needs no event
    // loop.
    Executor executor([](std::function<void()> task) { task(); }, 1);
    api::NoTokenSource tokens;
    const auto summary = sdk::makeRequest("GET", "/summary");
    api::ApiClient right(executor, tokens, transport, {service.apiUrl(), "api-key-1", api::clientIdText()});
    EXPECT_TRUE(right.perform(summary, "").ok());
    api::ApiClient wrong(executor, tokens, transport, {service.apiUrl(), "api-key-2", api::clientIdText()});
    const auto answer = wrong.perform(summary, "");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().status, 403);
    EXPECT_EQ(answer.error().code, "INVALID_API_KEY");

    // The control endpoints stay open to a plain local request.
    httplib::Client control("127.0.0.1", service.ports().api);
    auto published = control.Post("/dev/realtime/publish", R"({"data":{"type":"x"}})", "application/json");
    ASSERT_TRUE(published);
    EXPECT_EQ(published->status, 200);
}

} // namespace
} // namespace sonvela::fakeservice
