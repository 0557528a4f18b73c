// A table record nested far past any game's layout, read through the real API client: the table
// doesn't open, instead of the copy of its layout or sounds overflowing the UI thread's stack.
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "game_fakes.h"
#include "games/table_session.h"
#include "support/loopback_http_server.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

namespace sonvela::games::testing {
namespace {

using namespace std::chrono_literals;

// Calls back before withAccessToken returns and ignores the duration, so no request here waits on
// a sign-in.
class NoGameTokens final : public api::TokenSource {
public:
    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds) override { done({}); }
};

// Joins text instead of dumping a json value, so the nesting is first met by the client's own
// reading. Depth 2 with "layout" ends the data object with "layout":{"cells":[[]]}; the last three
// braces close the member, the data and the answer.
std::string tableWith(const std::string& member, std::size_t depth) {
    return R"({"success":true,"data":{"table":{"public_id":"t1","game_key":"noughts","status":"active"},)"
           R"("seq":1,"view":{"status":"active"},")" +
           member + R"(":{"cells":)" + std::string(depth, '[') + std::string(depth, ']') + "}}}";
}

TEST(DeepTableRecords, ATableNestedTooDeepDoesNotOpen) {
    test::LoopbackHttpServer server;
    std::mutex mutex;
    std::string body;
    // The pattern matches any path, so each GET gets the current body. The handler runs on a
    // server thread while the test rewrites that string, hence the lock on both sides.
    server.server().Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex);
        res.set_content(body, "application/json");
    });
    server.start();
    test::UiQueue ui;
    Executor pool{ui.poster(), 2};
    http::CurlTransport transport;
    NoGameTokens tokens;
    api::ApiClient api(pool, tokens, transport,
                       api::ApiClient::Config{server.url(), "key", api::clientIdText(), 5s, 5s});
    auto requests = requestsOver(api);
    FakeLive live;

    struct Case {
        const char* member;
        std::size_t depth;
        bool opens;
    };
    // The 100-deep layout is the control: it shows the same record opens when only its depth
    // differs, so the two failures come from the nesting and not from a missing field.
    for (const Case& c :
         {Case{"layout", 100, true}, Case{"layout", 60000, false}, Case{"sounds", 60000, false}}) {
        SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.depth));
        {
            // The inner scope releases the lock before the session starts. Held across runUntil,
            // it would block the handler and neither outcome would arrive.
            std::lock_guard lock(mutex);
            body = tableWith(c.member, c.depth);
        }
        TableSession session(*requests, live, "t1");
        int opened = 0;
        std::vector<std::string> failures;
        // Adds a bool, so partial updates count as 0 and only full ones raise the number.
        auto onUpdate = session.updated.connect([&](const TableSession::Update& u) { opened += u.full; });
        auto onFail = session.openFailed.connect([&](const std::string& text) { failures.push_back(text); });
        session.start(0s);
        // Waits for either outcome, so a case that goes the wrong way fails on the counts below
        // instead of running into the time limit.
        ASSERT_TRUE(ui.runUntil([&] { return opened > 0 || !failures.empty(); }));
        EXPECT_EQ(opened, c.opens ? 1 : 0);
        EXPECT_EQ(failures.size(), c.opens ? 0u : 1u);
        if (c.opens) {
            EXPECT_TRUE(session.tableState().layout.is_object());
        }
    }
}

} // namespace
} // namespace sonvela::games::testing
