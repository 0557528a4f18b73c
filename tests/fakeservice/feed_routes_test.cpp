// The local service's feeds: short cursor pages that end, the member-only feeds, the popular order,
// single voxlets, and posting a voxlet through "/dev/voxlets".

#include "fakeservice/service_fixture.h"

#include "sdk/models/block_bookmark.h"
#include "sdk/models/feed.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

// The expected counts, ids and order in these tests come from the seed, so a change to its voxlets
// has to be carried over here.
class FeedRoutes : public fixture::SignedInServiceTest {
protected:
    /// Every id of a cursor feed, page after page, and how many pages it took.
    std::pair<std::vector<std::string>, int> walk(const std::string& path, bool member = false) {
        std::vector<std::string> ids;
        std::optional<std::string> cursor;
        int pages = 0;
        // Ends when a page brings no cursor, when a request fails, or after ten pages, so a feed
        // whose cursors never run out fails an expectation instead of hanging the run.
        do {
            const std::string target = path + "?limit=25" + (cursor ? "&cursor=" + *cursor : "");
            auto res = member ? api->Get(target, bearer()) : api->Get(target);
            EXPECT_TRUE(res && res->status == 200) << target;
            if (!res || res->status != 200)
                break;
            // Parsing goes through the SDK's own model, so a reply the client couldn't read fails
            // here as well.
            const auto page = json::parse(res->body).get<sdk::models::GetPublicFeedResponse>().data;
            for (const auto& v : page.items)
                ids.push_back(v.public_id);
            EXPECT_EQ(page.has_more, page.next_cursor.has_value()) << target;
            cursor = page.next_cursor;
            ++pages;
        } while (cursor && pages < 10);
        return {ids, pages};
    }
};

// Ten voxlets in pages of at most eight make two pages, 8 and 2, although walk asks for 25. The
// voxlet that closes the newest-first feed opens the popular one, which shows the sorting really
// took place.
TEST_F(FeedRoutes, CursorFeedsComeInShortPagesThatEnd) {
    const auto [latest, pages] = walk("/feeds/all");
    EXPECT_EQ(pages, 2);
    ASSERT_EQ(latest.size(), 10u);
    EXPECT_EQ(latest.front(), "vx-canal-dawn");
    EXPECT_EQ(latest.back(), "vx-first-voxlet");

    const auto popular = walk("/feeds/popular").first;
    ASSERT_EQ(popular.size(), 10u);
    EXPECT_EQ(popular.front(), "vx-first-voxlet") << "most reactions first";

    const auto following = walk("/feeds/following", true).first;
    EXPECT_FALSE(following.empty());
    EXPECT_LT(following.size(), latest.size()) << "the member's own voxlets are not in their following feed";

    const auto river = walk("/profiles/7d1f2c4e-0001-4a8e-9b1a-5c6d7e8f9001/voxlets").first;
    EXPECT_EQ(river, (std::vector<std::string>{"vx-canal-dawn", "vx-rain-market"}));
}

// The three routes are first called without a bearer header, then the bookmarks with one.
TEST_F(FeedRoutes, MemberFeedsNeedASignedInMember) {
    for (const char* path : {"/feeds/following", "/feeds/bubbles", "/bookmarks"}) {
        auto res = api->Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << path;
    }
    auto bookmarks = api->Get("/bookmarks?limit=25&offset=0", bearer());
    ASSERT_TRUE(bookmarks && bookmarks->status == 200);
    const auto page = json::parse(bookmarks->body).get<sdk::models::BookmarkedVoxletsListResponse>().data;
    EXPECT_EQ(page.offset, 0);
    // Holds only while the seed's bookmarks fit on one page: total counts all of them, items just
    // this page.
    EXPECT_EQ(page.total, static_cast<std::int64_t>(page.items.size()));
}

// The order of steps matters: the count of ten is checked after the refused post and before the
// accepted one, which adds an eleventh.
TEST_F(FeedRoutes, OneVoxletAndPostingANewOne) {
    auto one = api->Get("/voxlets/vx-sofrito");
    ASSERT_TRUE(one && one->status == 200);
    EXPECT_EQ(json::parse(one->body)["data"]["title"], "Sofrito, slowly");
    auto missing = api->Get("/voxlets/vx-nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    auto refused = api->Post("/dev/voxlets", json{{"author", "nobody"}}.dump(), "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(walk("/feeds/all").first.size(), 10u) << "a refused post changes nothing";

    // Bringing its own public_id keeps the last check independent of the generated ids.
    auto posted =
        api->Post("/dev/voxlets", json{{"author", "asha"}, {"title", "New"}, {"public_id", "vx-new"}}.dump(),
                  "application/json");
    ASSERT_TRUE(posted && posted->status == 201) << (posted ? posted->body : "");
    EXPECT_EQ(walk("/feeds/all").first.front(), "vx-new");
}

} // namespace
} // namespace sonvela::fakeservice
