/*
 * Drives ApiClient over real HTTP against a loopback server, and over a fake transport where
 * limits and log levels matter more than the wire. A request goes from the test thread to a pool
 * worker, through curl to a server handler that records it, and the result comes back through the
 * UI queue, which the test has to pump. Replies, recorded requests and the release of the slow
 * route are shared with the server's threads under one mutex. The tests cover how answers and
 * failures are read, how tokens are renewed, what is sent and what is refused unsent, and how
 * shutdown ends calls.
 */
#include "api/api_client.h"
#include "api/api_errors.h"
#include "api/http/curl_transport.h"
#include "sdk/envelope.h"
#include "support/fake_http_transport.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <optional>
#include <set>

using namespace sonvela;
using namespace std::chrono_literals;
using nlohmann::json;

namespace api_client_test {

// Its from_json and to_json have to stay in this namespace, because nlohmann::json finds them by
// argument-dependent lookup.
struct Item {
    std::string name;
    std::int64_t count = 0;
};
// A missing member is no error: {"name":"b"} carries no count and still reads. A member of the
// wrong type is one, and its name is part of the logged reason.
void from_json(const json& j, Item& v) {
    sdk::readField(j, "name", v.name);
    sdk::readField(j, "count", v.count);
}
void to_json(json& j, const Item& v) {
    j = json::object();
    sdk::writeField(j, "name", v.name);
    sdk::writeField(j, "count", v.count);
}
using ItemsResponse = sdk::Envelope<sdk::CursorPage<Item>>;

} // namespace api_client_test

namespace {

using api_client_test::Item;
using api_client_test::ItemsResponse;

// Answers on the calling thread before the call returns, so the client gets its token or renewal
// without waiting. What it was asked is kept for the tests to compare.
class FixedTokens final : public api::TokenSource {
public:
    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds minValidity) override {
        asked = minValidity;
        done(token);
    }
    void refused(const std::string& accessToken) override { refusals.push_back(accessToken); }
    void renew(const std::string& rejected, std::function<void(std::string)> done) override {
        renewals.push_back(rejected);
        done(renewed);
    }
    std::string token;
    std::optional<std::chrono::seconds> asked;
    std::string renewed; ///< what a renewal gives; empty: the session ended
    std::vector<std::string> refusals;
    std::vector<std::string> renewals;
};

/// What the server saw of one request.
struct Seen {
    std::string method;
    std::string path;
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
};

// The server's handlers run on threads of their own, so everything they share with a test goes
// through the mutex. The default limit of 1 s keeps the timeout cases short.
struct ApiClientTest : ::testing::Test {
    void SetUp() override {
        auto& s = server.server();
        const auto record = [this](const httplib::Request& req) {
            Seen seen{req.method, req.path, req.body, {}};
            for (const auto& [name, value] : req.headers) {
                std::string lower = name;
                for (auto& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // cpp-httplib adds the socket addresses as pseudo headers.
                if (lower.rfind("remote_", 0) == 0 || lower.rfind("local_", 0) == 0)
                    continue;
                // Lower case makes lookups and set comparisons independent of how a header was
                // written. Of a repeated header the last value stays.
                seen.headers[lower] = value;
            }
            std::lock_guard lock(mutex);
            requests.push_back(std::move(seen));
            // Wakes waitForRequests(), and also a waiting /slow handler, which checks released
            // again and goes back to waiting.
            cv.notify_all();
        };
        const auto reply = [this, record](const httplib::Request& req, httplib::Response& res) {
            // Recording comes before the lock below, because record takes the same mutex and a
            // std::mutex can't be locked twice by one thread.
            record(req);
            std::lock_guard lock(mutex);
            res.status = replyStatus;
            // With an empty reply text neither a body nor a content type is set, which is how the
            // tests get a truly empty answer.
            if (!replyBody.empty())
                res.set_content(replyBody, "application/json");
        };
        s.Get("/slow", [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::unique_lock lock(mutex);
            // The wait gives the mutex up, so other requests can be recorded meanwhile. The 10 s
            // bound lets the handler end even if nothing releases it.
            cv.wait_for(lock, 10s, [this] { return released; });
            res.set_content("{}", "application/json");
        });
        // The service forgot the session of the "old" token, as after its restart.
        s.Get("/guarded", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            if (req.get_header_value("Authorization") == "Bearer old") {
                res.status = 401;
                res.set_content(R"({"error":{"code":"UNAUTHORIZED","message":"Sign in to continue"}})",
                                "application/json");
                return;
            }
            res.set_content(R"({"ok":true})", "application/json");
        });
        s.Get("/moved", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("/things", 302);
        });
        // cpp-httplib takes the first pattern that matches, so the catch-all routes have to be
        // registered after /slow, /guarded and /moved.
        s.Get(R"(/.*)", reply);
        s.Post(R"(/.*)", reply);
        s.Put(R"(/.*)", reply);
        s.Patch(R"(/.*)", reply);
        s.Delete(R"(/.*)", reply);
        server.start();
        client = makeClient(server.url());
    }
    void TearDown() override {
        {
            // The slow route is released before the server stops; otherwise stopping could wait up
            // to 10 s for a handler still asleep.
            std::lock_guard lock(mutex);
            released = true;
        }
        cv.notify_all();
        // The client goes while the pool, tokens and transport it was built on are still there.
        client.reset();
        server.stop();
    }

    std::unique_ptr<api::ApiClient> makeClient(const std::string& baseUrl, Executor* executor = nullptr,
                                               std::chrono::milliseconds timeout = 1s) {
        // The executor, tokens and transport are handed over for use, not ownership, and have to
        // outlive the client. Without an executor the fixture's pool with its three workers is
        // used.
        return std::make_unique<api::ApiClient>(
            executor ? *executor : pool, tokens, transport,
            api::ApiClient::Config{baseUrl, "test-key", api::clientIdText(), timeout, timeout});
    }

    // The reply stays in force for every later request to the catch-all routes, including a retry
    // the client makes by itself.
    void answer(int status, std::string body) {
        std::lock_guard lock(mutex);
        replyStatus = status;
        replyBody = std::move(body);
    }

    // Turns the asynchronous call into a waiting one: the callback fills outcome while this thread
    // pumps the UI queue, so outcome needs no lock. Call it from the test thread only.
    template <typename T> Result<T> send(sdk::Request request, api::ApiClient* via = nullptr) {
        std::optional<Result<T>> outcome;
        (via ? via : client.get())->call<T>(std::move(request), CancelToken(), [&](Result<T> r) {
            outcome.emplace(std::move(r));
        });
        EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
        // No answer at all has already failed the test above; status -1 keeps it apart from the
        // client's own errors, which use 0 or an HTTP status.
        if (!outcome)
            return Error{-1, "test", "no answer", {}};
        return std::move(*outcome);
    }

    // Gives a copy, so a test can look through it while handlers go on adding requests.
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex);
        return requests;
    }
    // Blocks without pumping the UI queue, so it tells that a request reached the server, not that
    // its answer was delivered.
    bool waitForRequests(std::size_t count) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 5s, [&] { return requests.size() >= count; });
    }

    // Declared before the pool, which posts into it, so that it is destroyed after the pool.
    test::UiQueue ui;
    Executor pool{ui.poster(), 3};
    test::LoopbackHttpServer server;
    http::CurlTransport transport;
    FixedTokens tokens;
    std::unique_ptr<api::ApiClient> client;

    // Declared after the server and so destroyed before it: the server has to be stopped in
    // TearDown, while its handlers can still use these members.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Seen> requests;
    int replyStatus = 200;
    std::string replyBody = "{}";
    bool released = false;
};

// Leaving details out still checks something, namely that the error carries none.
void expectError(const Error& actual, int status, const std::string& code, const std::string& message,
                 const std::string& details = {}) {
    EXPECT_EQ(actual.status, status);
    EXPECT_EQ(actual.code, code);
    EXPECT_EQ(actual.message, message);
    EXPECT_EQ(actual.details, details);
}

} // namespace

TEST_F(ApiClientTest, SuccessReadsTheWholeEnvelopeOnTheUiThread) {
    answer(200, R"({"data":{"has_more":true,"items":[{"name":"a","count":2},{"name":"b"}],"next_cursor":"n"},
                   "success":true,"extra":1})");
    std::thread::id deliveredOn;
    std::optional<Result<ItemsResponse>> outcome;
    client->call<ItemsResponse>(sdk::makeRequest("GET", "/things"), CancelToken(),
                                [&](Result<ItemsResponse> r) {
                                    deliveredOn = std::this_thread::get_id();
                                    outcome.emplace(std::move(r));
                                });
    ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    // The callback has to run on the thread that pumps the queue, never on the pool worker that
    // did the transfer.
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    ASSERT_TRUE(outcome->ok());
    const auto& page = outcome->value();
    EXPECT_TRUE(page.success);
    EXPECT_TRUE(page.data.has_more);
    ASSERT_EQ(page.data.items.size(), 2u);
    EXPECT_EQ(page.data.items[0].count, 2);
    EXPECT_EQ(page.data.items[1].name, "b");
    EXPECT_EQ(page.data.next_cursor, "n");
    // The client asks for a token that stays valid for at least another 60 s, so that it doesn't
    // run out on the way.
    EXPECT_EQ(tokens.asked, std::chrono::seconds(60));
}

TEST_F(ApiClientTest, EnvelopeWithSuccessFalseIsStillAValue) {
    answer(200, R"({"data":{"items":[]},"success":false})");
    // A success member of false is left for the caller to judge; the call itself failed neither in
    // HTTP nor in reading.
    auto r = send<ItemsResponse>(sdk::makeRequest("GET", "/things"));
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.value().success);
}

TEST_F(ApiClientTest, JsonAndEmptyAnswersAndEmptyBodies) {
    answer(200, R"({"data":{"x":[1,2]},"success":true})");
    auto raw = send<json>(sdk::makeRequest("GET", "/raw"));
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(raw.value().at("data").at("x"), json({1, 2}));
    EXPECT_TRUE(send<sdk::Empty>(sdk::makeRequest("DELETE", "/raw")).ok());

    // A 204 says that there is no content, so an empty record is a fair reading of it, unlike an
    // empty 200 or 201.
    answer(204, "");
    auto none = send<ItemsResponse>(sdk::makeRequest("POST", "/nothing"));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().data.items.empty());
    auto emptyJson = send<json>(sdk::makeRequest("PUT", "/nothing"));
    ASSERT_TRUE(emptyJson.ok());
    EXPECT_EQ(emptyJson.value(), json::object());
}

TEST_F(ApiClientTest, APageHoldsNoMoreItemsThanItsRequestAskedFor) {
    json items = json::array();
    for (int i = 0; i < 500; ++i)
        items.push_back({{"name", "n" + std::to_string(i)}});
    answer(200, json{{"data", {{"items", items}, {"has_more", true}}}, {"success", true}}.dump());
    // The limit cuts a longer page but never fills a shorter one: of 500 items "20" keeps 20,
    // "1000" keeps all 500 and "0" keeps none. Without a limit, or with one that is no number,
    // nothing is cut.
    const struct {
        std::optional<std::string> limit;
        std::size_t kept;
    } cases[] = {{"20", 20}, {"500", 500}, {"1000", 500}, {"0", 0}, {std::nullopt, 500}, {"many", 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit.value_or("no limit"));
        auto request = sdk::makeRequest("GET", "/page");
        if (c.limit)
            sdk::addQuery(request, "limit", *c.limit);
        auto page = send<ItemsResponse>(std::move(request));
        ASSERT_TRUE(page.ok());
        ASSERT_EQ(page.value().data.items.size(), c.kept);
        if (c.kept > 0) {
            EXPECT_EQ(page.value().data.items.front().name, "n0") << "the first ones are kept";
        }
        // Cutting the items leaves the rest of the page as the service sent it.
        EXPECT_TRUE(page.value().data.has_more);
    }
}

TEST_F(ApiClientTest, AnEmptyBodyWhereARecordIsOwedIsABadAnswerNotAnEmptyRecord) {
    // A feed read as "nothing here" would clear the rows the member had.
    for (const int status : {200, 201}) {
        SCOPED_TRACE(status);
        answer(status, "");
        test::LogCapture log;
        // The status is 0 although HTTP succeeded, because the failure lies in reading the answer.
        expectError(send<ItemsResponse>(sdk::makeRequest("GET", "/feed")).error(), 0, "parse",
                    "The service sent an answer Sonvela can't read");
        EXPECT_TRUE(log.contains("api: GET /feed -> unreadable answer: the answer is empty"));
        // Callers that want nothing from the answer, or read it themselves, still have their success.
        EXPECT_TRUE(send<sdk::Empty>(sdk::makeRequest("POST", "/feed")).ok());
        auto raw = send<json>(sdk::makeRequest("POST", "/feed"));
        ASSERT_TRUE(raw.ok());
        EXPECT_EQ(raw.value(), json::object());
    }
}

TEST_F(ApiClientTest, ErrorBodiesReachTheCallerWithTheirSentenceAndALogLine) {
    // A code missing from the body is made from the status, as in http_400, and a missing sentence
    // falls back to a general one. In the 422 case the form error comes first, "too long" gets its
    // field's name in front, and the bio text stands alone since it already begins with its field.
    // These replace the message "Invalid", and details names the field display_name.
    const struct {
        int status;
        const char* body;
        const char* code;
        const char* message;
        const char* details;
    } cases[] = {
        {404, "", "http_404", "Something went wrong (404)", ""},
        {503, "<html>busy</html>", "http_503", "Something went wrong (503)", ""},
        {409, R"({"error":{"code":"AUDIO_NOT_READY","message":"The audio is still processing."}})",
         "AUDIO_NOT_READY", "The audio is still processing.", ""},
        {400, R"({"message":"Bad cursor"})", "http_400", "Bad cursor", ""},
        {422,
         R"({"error":{"code":"VALIDATION_ERROR","message":"Invalid","details":{"formErrors":["pick a zone"],
            "fieldErrors":{"display_name":["too long"],"bio":["Bio contains a link"]}}}})",
         "VALIDATION_ERROR", "Pick a zone. Display name: too long. Bio contains a link.", "display_name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        test::LogCapture log;
        answer(c.status, c.body);
        // The path is logged as it was given, query text included, so the expected line has to
        // repeat "?ignored".
        auto r = send<ItemsResponse>(sdk::makeRequest("GET", "/fails?ignored"));
        ASSERT_FALSE(r.ok());
        expectError(r.error(), c.status, c.code, c.message, c.details);
        EXPECT_TRUE(log.contains(std::string("[info] api: GET /fails?ignored -> ") +
                                 std::to_string(c.status) + " " + c.code));
    }
}

// Two kinds of failure share the code "parse". A body that is no JSON keeps its HTTP status of
// 200, while sound JSON of the wrong shape gets status 0 and another sentence.
TEST_F(ApiClientTest, UnreadableAnswersAreParseErrors) {
    answer(200, "<html>hello</html>");
    expectError(send<ItemsResponse>(sdk::makeRequest("GET", "/html")).error(), 200, "parse",
                "The server sent something unreadable");

    // The bytes FF and FE occur nowhere in valid UTF-8, so this body fails as JSON text although
    // its braces and quotes are in order.
    answer(200, "{\"data\":{\"items\":[{\"name\":\"\xff\xfe\"}]}}");
    expectError(send<ItemsResponse>(sdk::makeRequest("GET", "/utf8")).error(), 200, "parse",
                "The server sent something unreadable");

    // A wrong-typed member is said in the program's words; the reader's own words go to the log.
    const struct {
        const char* body;
        const char* logged;
    } shapes[] = {
        {R"({"data":{"items":[{},{},{"name":5}]},"success":true})",
         "name: [json.exception.type_error.302] type must be string, but is number"},
        {R"({"data":{"has_more":[],"items":[]},"success":true})",
         "has_more: [json.exception.type_error.302] type must be boolean, but is array"},
    };
    for (const auto& c : shapes) {
        SCOPED_TRACE(c.body);
        answer(200, c.body);
        test::LogCapture log;
        expectError(send<ItemsResponse>(sdk::makeRequest("GET", "/shape")).error(), 0, "parse",
                    "The service sent an answer Sonvela can't read");
        EXPECT_TRUE(log.contains(std::string("api: GET /shape -> unreadable answer: ") + c.logged));
    }
}

TEST_F(ApiClientTest, ATimeLimitIsNotOfflineButARefusedConnectionIs) {
    // The service may have taken a request it was slow to answer: that is never "offline".
    auto slow = send<json>(sdk::makeRequest("GET", "/slow"));
    ASSERT_FALSE(slow.ok());
    expectError(slow.error(), 0, "timeout", "The service didn't answer in time");
    // After a timeout the service may already have acted, so a caller can't treat the request as
    // never sent. A refused connection, below, rules that out.
    EXPECT_TRUE(api::mayHaveGoneThrough(slow.error()));

    // Starting and stopping a server yields an address where nothing listens any more, so the
    // connection is refused at once instead of running into the time limit.
    test::LoopbackHttpServer closed;
    closed.start();
    auto gone = makeClient(closed.url());
    closed.stop();
    auto refused = send<json>(sdk::makeRequest("GET", "/things"), gone.get());
    ASSERT_FALSE(refused.ok());
    expectError(refused.error(), 0, "network", "You're offline or the server can't be reached");
    EXPECT_FALSE(api::mayHaveGoneThrough(refused.error()));
}

TEST_F(ApiClientTest, ARequestsOwnTimeLimitHoldsUnderTheLongestOne) {
    // The client waits 1 s for an exchange and the slow answer comes after 1.5 s: a request that asks
    // for longer gets it, unless the longest limit is shorter still.
    const auto outcome = [&](std::optional<std::chrono::milliseconds> own,
                             std::optional<std::chrono::milliseconds> longest) {
        {
            // An earlier run left this true, and /slow would then answer at once without testing
            // any limit.
            std::lock_guard lock(mutex);
            released = false;
        }
        api::ApiClient::Config config{server.url(), "test-key", api::clientIdText(), 1s, 1s, longest};
        api::ApiClient viaConfig(pool, tokens, transport, config);
        auto request = sdk::makeRequest("GET", "/slow");
        request.timeout = own;
        std::thread release([&] {
            std::this_thread::sleep_for(1500ms);
            std::lock_guard lock(mutex);
            released = true;
            cv.notify_all();
        });
        auto r = send<json>(std::move(request), &viaConfig);
        // Joined before returning, because destroying a running std::thread ends the program, and
        // a late release would spoil the next run after its reset.
        release.join();
        return r.ok() ? std::string("answered") : r.error().code;
    };
    // A limit of 5 s outlasts the 1.5 s answer, the client's own 1 s does not, and 5 s under a
    // longest limit of 300 ms counts as 300 ms.
    EXPECT_EQ(outcome(5s, std::nullopt), "answered");
    EXPECT_EQ(outcome(std::nullopt, std::nullopt), "timeout");
    EXPECT_EQ(outcome(5s, 300ms), "timeout");
}

TEST_F(ApiClientTest, ARefusedTokenIsRenewedOnceAndTheRequestSentAgain) {
    struct Case {
        const char* name;
        std::string renewed;
        bool ok;
        std::size_t sent;
    };
    // A second request goes out only for a token that is neither empty nor the one just refused.
    // In the other cases the caller gets the first 401 as it was.
    for (const auto& c : {Case{"renewed", "new", true, 2}, Case{"the session ended", "", false, 1},
                          Case{"renewed to the same token", "old", false, 1}}) {
        SCOPED_TRACE(c.name);
        tokens.token = "old";
        tokens.renewed = c.renewed;
        tokens.refusals.clear();
        tokens.renewals.clear();
        // The server's record grows through all the cases, so each one counts from here.
        const auto before = seen().size();
        auto answer = send<json>(sdk::makeRequest("GET", "/guarded"));
        EXPECT_EQ(answer.ok(), c.ok);
        if (!answer.ok())
            expectError(answer.error(), 401, "UNAUTHORIZED", "Sign in to continue");
        // The refusal may be reported after the answer was delivered, so the queue is pumped until
        // it shows up. It is reported even when the renewal succeeds.
        ui.runUntil([&] { return !tokens.refusals.empty(); });
        EXPECT_EQ(tokens.refusals, std::vector<std::string>{"old"});
        EXPECT_EQ(tokens.renewals, std::vector<std::string>{"old"});
        const auto all = seen();
        ASSERT_EQ(all.size() - before, c.sent);
        if (c.sent == 2) {
            EXPECT_EQ(all.back().headers.at("authorization"), "Bearer new");
        }
    }
    // A renewed token that is refused as well is not renewed again: one retry at most.
    tokens.token = "old";
    // It differs from "old", so the client does try again, and the 401 set below refuses that
    // attempt too. A loop without a bound would show as more than one renewal.
    tokens.renewed = "old-too";
    tokens.renewals.clear();
    answer(401, R"({"error":{"code":"UNAUTHORIZED","message":"Sign in to continue"}})");
    EXPECT_FALSE(send<json>(sdk::makeRequest("GET", "/things")).ok());
    EXPECT_EQ(tokens.renewals.size(), 1u);
}

TEST_F(ApiClientTest, RedirectsAreNotFollowed) {
    auto r = send<json>(sdk::makeRequest("GET", "/moved"));
    ASSERT_FALSE(r.ok());
    // The 302 reaches the caller as an error with a code made from its status. Had it been
    // followed, the record would also hold /things.
    expectError(r.error(), 302, "http_302", "Something went wrong (302)");
    const auto all = seen();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].path, "/moved");
}

TEST_F(ApiClientTest, ACallCancelledBeforeItsWorkerStartsIsSentButNotAnswered) {
    Executor single(ui.poster(), 1);
    auto viaSingle = makeClient(server.url(), &single);
    // The first latch tells that the only worker is taken, the second keeps it there, so /first is
    // certain to be still queued when it is cancelled.
    std::latch busy(1), release(1);
    single.post([&] {
        busy.count_down();
        release.wait();
    });
    busy.wait();
    CancelToken token;
    bool cancelledCalled = false;
    viaSingle->call<json>(sdk::makeRequest("GET", "/first"), token,
                          [&](Result<json>) { cancelledCalled = true; });
    token.cancel();
    release.count_down();
    // One worker runs jobs in order, so once the second answer is here the first job has ended.
    auto second = send<json>(sdk::makeRequest("GET", "/second"), viaSingle.get());
    EXPECT_TRUE(second.ok());
    // Runs whatever the first job may have posted; without it the callback could still be waiting
    // in the queue and the check below would prove nothing.
    ui.drain();
    EXPECT_FALSE(cancelledCalled);
    const auto all = seen();
    ASSERT_EQ(all.size(), 2u) << "cancelling drops the answer, never the request";
    EXPECT_EQ(all[0].path, "/first");
    EXPECT_EQ(all[1].path, "/second");
}

TEST_F(ApiClientTest, SendsExactlyTheClientHeaders) {
    tokens.token = "access-1";
    ASSERT_TRUE(send<json>(sdk::makeRequest("GET", "/things")).ok());
    // An empty token means no Authorization header at all, which the exact set of names for the
    // second request confirms.
    tokens.token.clear();
    auto withBody = sdk::makeRequest("POST", "/things");
    sdk::setBody(withBody, Item{"n", 1});
    ASSERT_TRUE(send<json>(withBody).ok());
    auto raw = sdk::makeRequest("PUT", "/photo");
    sdk::setRawBody(raw, "image/png", "PNGDATA");
    ASSERT_TRUE(send<json>(raw).ok());

    const auto all = seen();
    ASSERT_EQ(all.size(), 3u);
    // The whole text is pinned, version and platform included, so a change of either in
    // clientIdText() has to be repeated here.
    const std::string clientText = "desktop/0.4.10 (linux)";
    EXPECT_EQ(api::clientIdText(), clientText);
    const auto names = [](const Seen& s) {
        // Comparing whole sets of names catches a header that was added as well as one that is
        // missing.
        std::set<std::string> out;
        for (const auto& [name, value] : s.headers)
            out.insert(name);
        return out;
    };
    EXPECT_EQ(names(all[0]),
              (std::set<std::string>{"host", "x-api-key", "x-client", "accept", "authorization"}));
    EXPECT_EQ(all[0].headers.at("x-api-key"), "test-key");
    EXPECT_EQ(all[0].headers.at("x-client"), clientText);
    EXPECT_EQ(all[0].headers.at("accept"), "application/json");
    EXPECT_EQ(all[0].headers.at("authorization"), "Bearer access-1");

    EXPECT_EQ(names(all[1]), (std::set<std::string>{"host", "x-api-key", "x-client", "accept", "content-type",
                                                    "content-length"}));
    EXPECT_EQ(all[1].headers.at("content-type"), "application/json");
    // nlohmann::json keeps an object's keys sorted, so count comes before name although to_json
    // writes name first.
    EXPECT_EQ(all[1].body, R"({"count":1,"name":"n"})");

    EXPECT_EQ(all[2].headers.at("content-type"), "image/png");
    EXPECT_EQ(all[2].body, "PNGDATA");
}

TEST_F(ApiClientTest, QueryIsEncodedAfterThePath) {
    auto r = sdk::makeRequest("GET", "/voxlets/{id}/comments");
    // The slash in the value has to be encoded, or it would split the id into two path segments.
    r.setPathParam("{id}", "a b/c");
    sdk::addQuery(r, "cursor", "x&y");
    ASSERT_TRUE(send<json>(r).ok());
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].path, "/voxlets/a b/c/comments"); // the server decodes it again
}

TEST_F(ApiClientTest, RequestsRefusedBeforeAnythingIsSent) {
    // Method names are not raised to upper case: "get" is refused just as the unsupported HEAD is.
    auto lower = send<json>(sdk::makeRequest("get", "/things"));
    expectError(lower.error(), 0, "method", "Unsupported method get");
    expectError(send<json>(sdk::makeRequest("HEAD", "/things")).error(), 0, "method",
                "Unsupported method HEAD");

    auto dots = sdk::makeRequest("DELETE", "/voxlets/{id}");
    // Percent-encoding leaves dots as they are, so this id would still climb one level and address
    // another resource.
    dots.setPathParam("{id}", "..");
    EXPECT_EQ(send<json>(dots).error().code, "invalid_path");

    auto badText = sdk::makeRequest("POST", "/things");
    // C3 opens a two-byte UTF-8 character, but 28 can't continue one, so the body can't be written
    // as JSON.
    badText.body = json{{"name", std::string("\xc3\x28")}};
    const auto encoding = send<json>(badText);
    ASSERT_FALSE(encoding.ok());
    EXPECT_EQ(encoding.error().code, "encoding");

    // A path that would move the key and token to another host.
    auto elsewhere = sdk::makeRequest("GET", "@127.0.0.2/steal");
    EXPECT_EQ(send<json>(elsewhere).error().code, "address");
    auto suffix = sdk::makeRequest("GET", ".example.com/x");
    EXPECT_EQ(send<json>(suffix).error().code, "address");

    // The errors alone don't show that nothing left the program; the server's empty record does.
    EXPECT_TRUE(seen().empty());
}

TEST_F(ApiClientTest, ShutdownAnswersStoppingAtOnceAndAbortsTransfersInFlight) {
    // A time limit far beyond the wait below: only the abort can end this exchange in time.
    client = makeClient(server.url(), nullptr, 30s);
    std::optional<Result<json>> inFlight;
    client->call<json>(sdk::makeRequest("GET", "/slow"), CancelToken(),
                       [&](Result<json> r) { inFlight.emplace(std::move(r)); });
    // The exchange has to have reached the server before shutdown; a call that had not started
    // could end as "stopping" instead of "network".
    ASSERT_TRUE(waitForRequests(1));
    client->shutdown();
    EXPECT_TRUE(client->stopping());
    ASSERT_TRUE(ui.runUntil([&] { return inFlight.has_value(); }, 5s));
    expectError(inFlight->error(), 0, "network", "You're offline or the server can't be reached");

    // Captured from here on, so the log shows that a call refused because of closing leaves no
    // line.
    test::LogCapture log;
    expectError(send<json>(sdk::makeRequest("GET", "/things")).error(), 0, "stopping", "Sonvela is closing");
    EXPECT_TRUE(log.lines().empty());
    // The one request is the aborted /slow; the call made after shutdown never went out.
    EXPECT_EQ(seen().size(), 1u);
}

TEST(ApiClientLimits, TimeLimitsAndNoRedirectsByDefault) {
    test::UiQueue ui;
    Executor pool(ui.poster(), 1);
    test::FakeHttpTransport fake;
    fake.respond(200, "{}");
    api::NoTokenSource none;
    api::ApiClient client(pool, none, fake, api::ApiClient::Config{"https://api.example.com", "k", "c"});

    // perform() returns the result directly on the calling thread, so no queue has to be pumped
    // here.
    EXPECT_TRUE(client.perform(sdk::makeRequest("GET", "/a"), "").ok());
    auto both = sdk::makeRequest("POST", "/b");
    sdk::setBody(both, json{{"z", 1}, {"a", "é"}});
    // With both kinds of body set the JSON one wins, and its content type with it; the raw text
    // and image/png are dropped.
    sdk::setRawBody(both, "image/png", "raw");
    EXPECT_TRUE(client.perform(both, "").ok());

    const auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].url, "https://api.example.com/a");
    EXPECT_EQ(sent[0].timeout, std::chrono::milliseconds(30000));
    EXPECT_FALSE(sent[0].followRedirects);
    EXPECT_TRUE(http::findHeader(sent[0].headers, "Authorization").empty());
    // The POST with a body gets 180 s by default, against 30 s for the plain GET above.
    EXPECT_EQ(sent[1].timeout, std::chrono::milliseconds(180000));
    EXPECT_EQ(sent[1].body, "{\"a\":\"é\",\"z\":1}"); // compact, UTF-8 kept, only the JSON body
    EXPECT_EQ(http::findHeader(sent[1].headers, "Content-Type"), "application/json");
    ASSERT_TRUE(sent[1].progress);
    // True lets the transfer go on. After shutdown() the same callback answers false, which is how
    // a transfer under way is told to stop.
    EXPECT_TRUE(sent[1].progress(0, 0, 0, 0));
    client.shutdown();
    EXPECT_FALSE(sent[1].progress(0, 0, 0, 0));
}

TEST(ApiClientLimits, PostReportsNothingAndLogsFailuresAtDebug) {
    test::UiQueue ui;
    Executor pool(ui.poster(), 1);
    test::FakeHttpTransport fake;
    fake.respond(500, "");
    api::NoTokenSource none;
    api::ApiClient client(pool, none, fake, api::ApiClient::Config{"https://api.example.com", "k", "c"});
    test::LogCapture log;
    client.post(sdk::makeRequest("POST", "/analytics/listen"));
    // post() has no callback, so its log line is the one sign that the request has ended. It is at
    // debug level, where a failed call() logs at info.
    ASSERT_TRUE(ui.runUntil(
        [&] { return log.contains("[debug] api: POST /analytics/listen failed (500 http_500)"); }));
    // A failed post is given up and not sent again.
    EXPECT_EQ(fake.requests().size(), 1u);
}
