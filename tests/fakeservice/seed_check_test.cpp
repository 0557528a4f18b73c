// The sample seed read back through the routes, as the client reads it: what a newcomer sees must
// agree with itself. Every count matches its list, the notification types are the API's names the
// client words, the people and the hangout are believable, and live messages follow the member's.

#include "fakeservice/service_fixture.h"

#include "sdk/models/conversations_page.h"
#include "sdk/models/feed.h"
#include "sdk/models/summary.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <ctime>
#include <set>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

class SeedCheck : public fixture::SignedInServiceTest {
protected:
    // Uses EXPECT because GoogleTest's ASSERT macros cannot return from a function with a result.
    // A failed request is recorded with its path and body, and the caller gets a null json.
    json get(const std::string& path) {
        auto res = api->Get(path, bearer());
        EXPECT_TRUE(res && res->status == 200) << path << (res ? ": " + res->body : "");
        return res && res->status == 200 ? json::parse(res->body)["data"] : json();
    }
    // Pass member = false to leave out the bearer header, as the tests do for the "/dev" controls.
    json post(const std::string& path, const json& body, bool member = true) {
        auto res = member ? api->Post(path, bearer(), body.dump(), "application/json")
                          : api->Post(path, body.dump(), "application/json");
        // Integer division accepts the whole success range, so 200 and 201 both give 2.
        EXPECT_TRUE(res && res->status / 100 == 2) << path << (res ? ": " + res->body : "");
        return res ? json::parse(res->body)["data"] : json();
    }
    /// Every item of a cursor feed or list, page after page.
    std::vector<json> everything(const std::string& path, const std::string& pageKey = "next_cursor") {
        std::vector<json> out;
        std::string cursor;
        // The bound ends the walk after 50 requests even if the service keeps handing out cursors,
        // so a paging bug cannot hang the test.
        for (int pages = 0; pages < 50; ++pages) {
            // A path that already has a query is extended with "&", others start one with "?":
            // "/feeds/all" becomes "/feeds/all?limit=100", then "&cursor=..." from the second page
            // on.
            const auto page = get(path + (path.find('?') == std::string::npos ? "?" : "&") + "limit=100" +
                                  (cursor.empty() ? "" : "&cursor=" + cursor));
            for (const auto& item : page.value("items", json::array()))
                out.push_back(item);
            // A missing key ends the walk just as a null cursor does, so a caller can name a key
            // the reply lacks to read a single page.
            if (!page.contains(pageKey) || page[pageKey].is_null())
                break;
            cursor = page[pageKey].get<std::string>();
        }
        return out;
    }
};

TEST_F(SeedCheck, EveryVoxletsCommentCountIsTheNumberOfItsComments) {
    const auto voxlets = everything("/feeds/all");
    // Pins the size of the seed, so adding or removing a voxlet there means changing this number.
    // It also keeps the loop below from passing on an empty feed.
    ASSERT_EQ(voxlets.size(), 10u);
    for (const auto& voxlet : voxlets) {
        const std::string id = voxlet["public_id"];
        const auto comments = everything("/voxlets/" + id + "/comments");
        // The default of -1 makes a voxlet without a count fail even when it has no comments,
        // since an empty list has size 0.
        EXPECT_EQ(voxlet.value("comment_count", -1), static_cast<int>(comments.size())) << id;
        // The dates are compared as text, which gives time order as long as both use the same ISO
        // layout. Equal times pass.
        for (const auto& comment : comments)
            EXPECT_GE(comment.value("created_at", ""), voxlet.value("created_at", ""))
                << id << ": a comment older than its voxlet";
    }
}

TEST_F(SeedCheck, TheFollowingFeedHoldsOnlyPeopleTheMemberFollows) {
    std::set<std::string> followed;
    // "none" is no key of the reply, so this list is read as one page of up to 100 people.
    for (const auto& person : everything("/profiles/" + account.userId + "/following", "none"))
        followed.insert(person["id"].get<std::string>());
    // An empty set or an empty feed would let the checks below pass or fail for the wrong reason,
    // so both stop the test here.
    ASSERT_FALSE(followed.empty());
    const auto feed = everything("/feeds/following");
    ASSERT_FALSE(feed.empty());
    for (const auto& voxlet : feed)
        EXPECT_TRUE(followed.contains(voxlet["author"]["id"].get<std::string>()))
            << voxlet["public_id"] << " by " << voxlet["author"]["username"];
    // The count endpoint must agree with the list collected above, not with a fixed number.
    const auto counts = get("/follows/counts/" + account.userId);
    EXPECT_EQ(counts["following_count"], static_cast<int>(followed.size()));
}

TEST_F(SeedCheck, TheSummaryCountsWhatWaits) {
    auto summary = get("/summary").get<sdk::models::Summary>();
    const auto requests = get("/follows/requests?limit=100");
    // The summary is held against the list's own total first, then against the seed's one request,
    // so a failure shows whether the two disagree or the seed changed.
    EXPECT_EQ(summary.pending_follow_requests, requests["total"].get<std::int64_t>());
    EXPECT_EQ(summary.pending_follow_requests, 1) << "Noor asked";
    EXPECT_EQ(summary.pending_group_invitations,
              static_cast<std::int64_t>(get("/conversations/invitations")["items"].size()));
    const auto hangouts = get("/hangouts?status=open")["hangouts"];
    EXPECT_EQ(summary.active_hangouts, static_cast<std::int64_t>(hangouts.size()));

    // A request made at the service is counted by the next summary, as its event counted it.
    post("/dev/follow-requests", {{"from", "lupe"}}, false);
    EXPECT_EQ(get("/summary").get<sdk::models::Summary>().pending_follow_requests, 2);
}

TEST_F(SeedCheck, TheBlockedListIsAHandfulOfNamedPeople) {
    const auto blocked = get("/blocks?limit=100&offset=0");
    EXPECT_LE(blocked["total"].get<int>(), 5);
    EXPECT_GE(blocked["total"].get<int>(), 1);
    for (const auto& person : blocked["items"]) {
        EXPECT_FALSE(person.value("full_name", "").empty()) << person.dump();
        // rfind with position 0 can match only at the start, so this rejects ids that begin with
        // "blocked-" and accepts the text further in.
        EXPECT_EQ(person.value("id", "").rfind("blocked-", 0), std::string::npos)
            << "made up: " << person.dump();
    }
}

TEST_F(SeedCheck, TheLiveHangoutStartedMinutesAgo) {
    const auto hangouts = get("/hangouts?status=open")["hangouts"];
    ASSERT_FALSE(hangouts.empty());
    for (const auto& hangout : hangouts) {
        // Zeroed first because strptime sets only the fields its format names.
        std::tm parts{};
        const std::string created = hangout["created_at"];
        // The format ends at the seconds, so whatever follows them, such as a fraction or a zone
        // mark, is left unread.
        ASSERT_NE(strptime(created.c_str(), "%Y-%m-%dT%H:%M:%S", &parts), nullptr) << created;
        // timegm reads the parts as UTC. mktime would apply the machine's time zone and shift the
        // age by hours, enough to break the two-hour limit.
        const auto started = std::chrono::system_clock::from_time_t(timegm(&parts));
        const auto age = std::chrono::system_clock::now() - started;
        EXPECT_LT(age, std::chrono::hours(2)) << hangout["title"] << " started " << created;
        EXPECT_GE(age, std::chrono::seconds(0)) << created;
    }
}

TEST_F(SeedCheck, NotificationTypesAreTheApisNamesTheClientWords) {
    // The types the client has sentences for; anything else it can only show as the bare word.
    const std::set<std::string> worded{
        "new_follower",           "voxlet_comment",      "voxlet_mention",
        "voxlet_reaction",        "comment_reaction",    "comment_reply",
        "message_reply",          "bubble_join_request", "bubble_request_approved",
        "bubble_invite",          "bubble_new_post",     "follow_request_received",
        "follow_request_approved"};
    // The order of these three posts matters: the page is newest first, so they come back reversed
    // as the first three expected types, ahead of the three seeded ones.
    post("/dev/notifications", {{"actor", "mina"}, {"voxlet", "vx-canal-dawn"}}, false);
    post("/dev/notifications", {{"actor", "kwame"}, {"voxlet", "vx-chess-puzzle"}}, false);
    post("/dev/notifications", {{"actor", "asha"}}, false);
    const auto page = get("/notifications?limit=30");
    // Three seeded notifications and the three just posted. The limit of 30 keeps them on one
    // page.
    ASSERT_EQ(page["items"].size(), 6u);
    std::vector<std::string> types;
    for (const auto& n : page["items"]) {
        types.push_back(n["type"]);
        EXPECT_TRUE(worded.contains(n["type"].get<std::string>())) << n.dump();
    }
    // Newest first: the member's own voxlet got a reaction, someone else's a comment, a follow.
    EXPECT_EQ(types, (std::vector<std::string>{"new_follower", "voxlet_comment", "voxlet_reaction",
                                               "voxlet_reaction", "new_follower", "voxlet_comment"}));
}

TEST_F(SeedCheck, DirectConversationsCarryTheOtherPersonAndLiveMessagesFollowTheMembers) {
    // Reading the reply into the client's own model also checks that its fields parse as the
    // client expects.
    const auto list = get("/conversations?limit=50").get<sdk::models::ConversationsPage>();
    for (const auto& c : list.items)
        if (c.type == "direct") {
            EXPECT_TRUE(c.title.empty()) << c.id;
            ASSERT_EQ(c.other_participants.size(), 1u) << c.id << ": a direct conversation names the other";
        }

    // The member writes (and the local service answers), then a message comes in live: it is the newest.
    const auto mine = post("/conversations/101/messages", {{"text_content", "On my way"}});
    const auto live =
        post("/dev/messages", {{"conversation_id", 101}, {"sender", "mina"}, {"text", "Hurry!"}}, false);
    // Both ids must exist before the next line, since operator[] on a const json with a missing
    // key is undefined behaviour.
    ASSERT_TRUE(mine.contains("id") && live.contains("id"));
    // The + 1 leaves room for the service's own answer: if the member's message is 500 and the
    // answer 501, the live one must be 502 or higher. A plain "greater than" would let it share
    // the answer's id.
    EXPECT_GT(live["id"].get<std::int64_t>(), mine["id"].get<std::int64_t>() + 1)
        << "a later message has the higher id, whoever posted it";
}

} // namespace
} // namespace sonvela::fakeservice
