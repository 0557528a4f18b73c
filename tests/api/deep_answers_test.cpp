// Answers nested far past any record: the call fails as a bad answer, with the pool thread's stack
// intact, instead of the copy into a raw member (as a room token's ICE addresses are held) overflowing it.
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "sdk/envelope.h"
#include "support/loopback_http_server.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

namespace sonvela::deep_answers_test {

struct IceAddresses {
    nlohmann::json urls;
};
// Stays in the same namespace as IceAddresses, because nlohmann::json finds from_json by
// argument-dependent lookup.
void from_json(const nlohmann::json& j, IceAddresses& v) {
    sdk::readField(j, "urls", v.urls);
}

} // namespace sonvela::deep_answers_test

namespace sonvela {
namespace {

using deep_answers_test::IceAddresses;

using namespace std::chrono_literals;

// Calls back before it returns, so no token exchange comes between a test's call and its request.
class NoTokens final : public api::TokenSource {
public:
    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds) override { done({}); }
};

std::string deepList(std::size_t depth) {
    return std::string(depth, '[') + "\"turn:127.0.0.1\"" + std::string(depth, ']');
}

TEST(DeepAnswers, AnAnswerNestedTooDeepIsABadAnswer) {
    test::LoopbackHttpServer server;
    // Guards status and body, which the test thread sets while the handler reads them on a server
    // thread.
    std::mutex mutex;
    int status = 200;
    std::string body;
    server.server().Post(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex);
        res.status = status;
        res.set_content(body, "application/json");
    });
    server.start();
    test::UiQueue ui;
    Executor pool{ui.poster(), 3};
    http::CurlTransport transport;
    NoTokens tokens;
    api::ApiClient client(pool, tokens, transport,
                          api::ApiClient::Config{server.url(), "key", api::clientIdText(), 5s, 5s});
    // Sets the next answer, sends one call and runs the UI queue until the callback has filled
    // outcome.
    const auto ask = [&](int answerStatus, std::string answer) {
        {
            std::lock_guard lock(mutex);
            status = answerStatus;
            body = std::move(answer);
        }
        std::optional<Result<sdk::Envelope<IceAddresses>>> outcome;
        client.call<sdk::Envelope<IceAddresses>>(sdk::makeRequest("POST", "/hangouts/h/media-token"),
                                                 CancelToken(),
                                                 [&](auto r) { outcome.emplace(std::move(r)); });
        EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
        // When no answer came, an error with a code no check expects stands in, so the empty
        // optional isn't read.
        return outcome ? std::move(*outcome) : Error{-1, "test", "no answer", {}};
    };
    const auto tokenWith = [](const std::string& urls) {
        return R"({"success":true,"data":{"urls":)" + urls + "}}";
    };

    // The control: 100 levels pass through the same route and envelope, so the failure below comes
    // from depth alone.
    auto sane = ask(200, tokenWith(deepList(100)));
    ASSERT_TRUE(sane.ok()) << sane.error().message;
    EXPECT_TRUE(sane.value().data.urls.is_array());

    // The status is 200 and the brackets match, so "parse" can only come from the 60000 levels.
    auto deep = ask(200, tokenWith(deepList(60000)));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().code, "parse");

    // An error body nested as deep keeps the status's own words.
    auto refused =
        ask(503, R"({"error":{"code":"BUSY","message":"Later","details":)" + deepList(60000) + "}}");
    ASSERT_FALSE(refused.ok());
    // Shallow, this body would yield BUSY and "Later"; nested this deep, neither is taken from it.
    EXPECT_EQ(refused.error().code, "http_503");
    EXPECT_EQ(refused.error().message, "Something went wrong (503)");
}

} // namespace
} // namespace sonvela
