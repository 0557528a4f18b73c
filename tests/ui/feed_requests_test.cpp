// The feed and voxlet request builders, the page request of each feed kind, and how each reply
// shape becomes the common page.

#include "api/api_client.h"
#include "sdk/requests/feed_requests.h"
#include "sdk/requests/voxlet_requests.h"
#include "support/fake_http_transport.h"
#include "support/ui_queue.h"
#include "ui/feeds/feed_page_request.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::ui {
namespace {

using Query = std::vector<std::pair<std::string, std::string>>;
using nlohmann::json;

// Compares the parts of a request before it becomes a URL. Query pairs are checked as an ordered
// list, so cursor, limit, sort is part of what is expected.
TEST(FeedRequests, BuildersGiveTheirPathsAndQueriesInOrder) {
    // All three fields are set, and the cursor has a space in it. The expected query still holds
    // "c 1", so builders leave query values unescaped, while ids in the path are escaped at once.
    const sdk::CursorQuery all{"c 1", 25, "new"};
    struct Case {
        const char* name;
        sdk::Request request;
        const char* path;
        Query query;
    };
    // A field without a value leaves its pair out altogether instead of sending an empty one. Ids
    // are escaped as one path segment: a space becomes %20, a slash %2F, and the accented letter
    // the two UTF-8 bytes %C3%A9. A slash left as it is would split the id into two segments. A
    // negative offset is passed on as given.
    const std::vector<Case> cases{
        {"following", sdk::followingFeedRequest({}), "/feeds/following", {}},
        {"popular, first page",
         sdk::popularFeedRequest({std::nullopt, 25, std::nullopt}),
         "/feeds/popular",
         {{"limit", "25"}}},
        {"popular, next page",
         sdk::popularFeedRequest({"abc", 25, std::nullopt}),
         "/feeds/popular",
         {{"cursor", "abc"}, {"limit", "25"}}},
        {"latest, every member",
         sdk::publicFeedRequest(all),
         "/feeds/all",
         {{"cursor", "c 1"}, {"limit", "25"}, {"sort", "new"}}},
        {"bubbles",
         sdk::bubblesFeedRequest({std::nullopt, std::nullopt, "top"}),
         "/feeds/bubbles",
         {{"sort", "top"}}},
        {"bookmarks", sdk::bookmarksRequest({25, 0}), "/bookmarks", {{"limit", "25"}, {"offset", "0"}}},
        {"bookmarks, negative offset",
         sdk::bookmarksRequest({std::nullopt, -3}),
         "/bookmarks",
         {{"offset", "-3"}}},
        {"user, id with a space", sdk::userVoxletsRequest("a b", {}), "/profiles/a%20b/voxlets", {}},
        {"user, empty id", sdk::userVoxletsRequest("", {}), "/profiles//voxlets", {}},
        {"bubble, id with a slash",
         sdk::bubbleFeedRequest("x/y", {"k", 25, std::nullopt}),
         "/bubbles/x%2Fy/feed",
         {{"cursor", "k"}, {"limit", "25"}}},
        {"one voxlet", sdk::voxletRequest("v é"), "/voxlets/v%20%C3%A9", {}},
        {"a voxlet's audio", sdk::voxletAudioRequest("a b"), "/voxlets/a%20b/audio", {}},
        {"a voxlet's universal audio",
         sdk::voxletAudioRequest("v1", "true"),
         "/voxlets/v1/audio",
         {{"universal", "true"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.request.method, "GET") << c.name;
        EXPECT_EQ(c.request.path, c.path) << c.name;
        EXPECT_EQ(c.request.query, c.query) << c.name;
        // These are all reads, so neither a body nor a content type may be set.
        EXPECT_FALSE(c.request.body) << c.name;
        EXPECT_TRUE(c.request.contentType.empty()) << c.name;
    }
}

// An empty id, "." and ".." would be dropped or resolved as path steps and so address another
// resource. The request is still built but marked as refused. Three dots have no such meaning and
// pass as an ordinary id.
TEST(FeedRequests, IdsThatWouldLeaveTheirSegmentAreRefused) {
    EXPECT_TRUE(sdk::userVoxletsRequest("", {}).refused);
    EXPECT_TRUE(sdk::bubbleFeedRequest("..", {}).refused);
    EXPECT_TRUE(sdk::voxletRequest(".").refused);
    EXPECT_FALSE(sdk::userVoxletsRequest("...", {}).refused);
}

TEST(FeedRequests, EachKindAsksForItsOwnPage) {
    struct Case {
        FeedKind kind;
        std::optional<std::string> cursor;
        std::int64_t offset;
        const char* path;
        Query query;
    };
    // The rows give some kinds a value they must not use: Following and Popular get offset 9 and
    // send none, and Bookmarks gets a cursor and sends only limit and offset. Bookmarks also sends
    // offset 0 on the first page. The id "p 1" appears only in the paths of User and Bubble.
    const std::vector<Case> cases{
        {FeedKind::Following, std::nullopt, 9, "/feeds/following", {{"limit", "25"}}},
        {FeedKind::Popular, "n2", 9, "/feeds/popular", {{"cursor", "n2"}, {"limit", "25"}}},
        {FeedKind::Latest, std::nullopt, 0, "/feeds/all", {{"limit", "25"}}},
        {FeedKind::Bookmarks, "ignored", 40, "/bookmarks", {{"limit", "25"}, {"offset", "40"}}},
        {FeedKind::Bookmarks, std::nullopt, 0, "/bookmarks", {{"limit", "25"}, {"offset", "0"}}},
        {FeedKind::User, std::nullopt, 0, "/profiles/p%201/voxlets", {{"limit", "25"}}},
        {FeedKind::Bubble, "n", 0, "/bubbles/p%201/feed", {{"cursor", "n"}, {"limit", "25"}}},
        {FeedKind::Bubbles, std::nullopt, 0, "/feeds/bubbles", {{"limit", "25"}}},
    };
    for (const auto& c : cases) {
        const auto request = feedPageRequest(c.kind, "p 1", c.cursor, c.offset);
        ASSERT_TRUE(request) << feedKindNames[static_cast<int>(c.kind)];
        EXPECT_EQ(request->path, c.path);
        EXPECT_EQ(request->query, c.query) << c.path;
    }
    // A value outside the known kinds yields no request at all, which is why the loop above checks
    // the result before using it.
    EXPECT_FALSE(feedPageRequest(static_cast<FeedKind>(7), "", std::nullopt, 0));
}

// Sends page requests through the real client with a fake transport, so the parsing and error
// paths are the client's own. Replies arrive on the test's queue and run only when a test works
// that queue.
class PageRequestTest : public ::testing::Test {
protected:
    // Shuts the client down while the executor and the transport are still alive, before any
    // member is destroyed.
    void TearDown() override { api.shutdown(); }

    /// Answers the next request with `status` and `body`, asks for one page and waits for its reply.
    Result<FeedPage> fetch(FeedKind kind, int status, json body) {
        fake.respond(status, body.dump());
        // The optional tells "no reply yet" apart from a reply that is an error. Both the wait and
        // the return value rely on that.
        std::optional<Result<FeedPage>> reply;
        requestPage(api, kind, "p", std::nullopt, 0, CancelToken(),
                    [&](Result<FeedPage> r) { reply.emplace(std::move(r)); });
        // The callback runs inside this call, on the test's thread, so the captured local is still
        // there. EXPECT is used because fetch returns a value, which the ASSERT macros don't
        // allow.
        EXPECT_TRUE(ui.runUntil([&] { return reply.has_value(); }));
        // When no reply came, the caller gets an error with the code "none" instead of a read from
        // an empty optional.
        return reply ? std::move(*reply) : Result<FeedPage>(Error{0, "none", "no reply", {}});
    }

    // Gives the ids v0 to v(n-1), so voxlets(2) holds v0 and v1. Zero gives an empty array, not
    // null.
    static json voxlets(int n) {
        json items = json::array();
        for (int i = 0; i < n; ++i)
            items.push_back({{"public_id", "v" + std::to_string(i)}, {"title", "t"}});
        return items;
    }

    test::UiQueue ui;
    test::FakeHttpTransport fake;
    api::NoTokenSource none;
    api::ApiClient api{pool, none, fake, api::ApiClient::Config{"https://api.example.com", "k", "c"}};
    // Last, so it goes first: a request still running when a test ends finishes while the client and
    // transport it uses are still there.
    Executor pool{ui.poster(), 1};
};

TEST_F(PageRequestTest, CursorRepliesBecomePages) {
    auto page = fetch(
        FeedKind::Latest, 200,
        {{"success", true}, {"data", {{"has_more", true}, {"items", voxlets(2)}, {"next_cursor", "n"}}}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page.value().items.size(), 2u);
    EXPECT_EQ(page.value().items[1].public_id, "v1");
    EXPECT_TRUE(page.value().hasMore);
    EXPECT_EQ(page.value().nextCursor, "n");
    // The complete URL shows the base address, the path and the page size put together, and no
    // cursor on a first page.
    EXPECT_EQ(fake.requests().back().url, "https://api.example.com/feeds/all?limit=25");

    // The reply leaves next_cursor out altogether. That counts as having no cursor and is not a
    // parse failure.
    auto last = fetch(FeedKind::User, 200, {{"data", {{"has_more", false}, {"items", voxlets(1)}}}});
    ASSERT_TRUE(last);
    EXPECT_FALSE(last.value().nextCursor);
    EXPECT_EQ(fake.requests().back().url, "https://api.example.com/profiles/p/voxlets?limit=25");
}

TEST_F(PageRequestTest, BookmarkPagesSayMoreFollowFromOffsetAndTotal) {
    struct Case {
        int items;
        std::int64_t offset;
        std::int64_t total;
        bool hasMore;
    };
    // More follow when offset plus items is below the total: 40 + 10 reaches 50, so that is the
    // end, while 0 + 25 is below 26. In the last row, adding 1 to the largest 64-bit value would
    // overflow, so the check has to work without trusting that sum.
    const std::vector<Case> cases{
        {10, 40, 50, false},
        {25, 0, 26, true},
        {0, 0, 0, false},
        {1, INT64_MAX, INT64_MAX, false}, // the sum must not wrap into "more"
    };
    for (const auto& c : cases) {
        auto page =
            fetch(FeedKind::Bookmarks, 200,
                  {{"data",
                    {{"items", voxlets(c.items)}, {"limit", 25}, {"offset", c.offset}, {"total", c.total}}}});
        ASSERT_TRUE(page);
        EXPECT_EQ(page.value().hasMore, c.hasMore) << c.items << " at " << c.offset << " of " << c.total;
        // Bookmarks go on by offset, so a page of them never carries a cursor, even when more
        // follow.
        EXPECT_FALSE(page.value().nextCursor);
    }
}

TEST_F(PageRequestTest, FailuresReachTheCallerUnchanged) {
    // The message comes from the error object inside the body, and the status from the HTTP reply.
    // Both must survive the way through the client and the page conversion.
    auto missing =
        fetch(FeedKind::Popular, 404, {{"success", false}, {"error", {{"message", "No such feed"}}}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().status, 404);
    EXPECT_EQ(missing.error().message, "No such feed");

    // Valid JSON with a success status but the wrong type for items. It has to become an error
    // with its own code, not an empty page that would look like an empty feed.
    auto unreadable = fetch(FeedKind::Latest, 200, {{"data", {{"items", "not a list"}}}});
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().code, "parse");
}

TEST_F(PageRequestTest, ACancelledTokenHearsNothing) {
    fake.respond(200, json{{"data", {{"items", voxlets(1)}}}}.dump());
    CancelToken token;
    bool called = false;
    requestPage(api, FeedKind::Latest, "", std::nullopt, 0, token, [&](Result<FeedPage>) { called = true; });
    // Cancelled after the request is on its way. A reply could only be delivered by working the
    // queue, which hasn't happened yet, so the callback can't have run before this line.
    token.cancel();
    // Waits until the transport has seen the request and no task is left, for at most half a
    // second. The result is not checked, because what counts is that the callback stays silent.
    ui.runUntil([&] { return !fake.requests().empty() && ui.pending() == 0; },
                std::chrono::milliseconds(500));
    // Runs whatever was still queued, so a late delivery would show up in the check below.
    ui.drain();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace sonvela::ui
