// The local service's game tables: member-only, the venue lists, a state since a number, moves
// checked against the sequence number and the turn, and a resent action applied once.

#include "fakeservice/service_fixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

class GamesRoutes : public fixture::SignedInServiceTest {
protected:
    json post(const std::string& path, const json& body, int expected) {
        auto res = api->Post(path, bearer(), body.dump(), "application/json");
        EXPECT_TRUE(res && res->status == expected) << path << " " << (res ? res->body : "no answer");
        return res ? json::parse(res->body, nullptr, false) : json();
    }
    json get(const std::string& path) {
        auto res = api->Get(path, bearer());
        EXPECT_TRUE(res && res->status == 200) << path;
        return res ? json::parse(res->body)["data"] : json();
    }
    static json move(int cell, std::int64_t seq, const std::string& id) {
        return {{"action", {{"type", "place"}, {"option", cell}}}, {"based_on_seq", seq}, {"client_id", id}};
    }
};

TEST_F(GamesRoutes, VenuesListTheirTablesForMembersOnly) {
    auto anonymous = api->Get("/games/tables?hangout_id=hg-book-club");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401);
    EXPECT_EQ(get("/games/tables?hangout_id=hg-book-club")["tables"][0]["public_id"], "tbl-hangout-1");
    EXPECT_EQ(get("/games/tables?conversation_id=101")["tables"][0]["public_id"], "tbl-conversation-1");
    EXPECT_TRUE(get("/games/tables?conversation_id=999")["tables"].empty());
}

TEST_F(GamesRoutes, MovesAreCheckedAndAResentActionIsAppliedOnce) {
    const std::string path = "/games/tables/tbl-hangout-1/actions";
    const auto state = get("/games/tables/tbl-hangout-1?renderer=1");
    EXPECT_EQ(state["seq"], 1);
    EXPECT_EQ(state["my_seat"]["seat"], 1);
    EXPECT_EQ(state["channel"], "game:tbl-hangout-1:" + account.userId);

    post(path, {{"action", {{"type", "place"}}}}, 400);
    EXPECT_EQ(post(path, move(4, 0, "a"), 409)["error"]["code"], "STALE");
    EXPECT_EQ(post(path, move(9, 1, "a"), 422)["error"]["code"], "ILLEGAL_MOVE");
    const auto reply = post(path, move(4, 1, "b"), 200)["data"];
    EXPECT_EQ(reply["seq"], 2);
    EXPECT_EQ(reply["events"][0]["text"], "River Okafor placed X in the centre.");
    // The same client id again: answered, not applied a second time.
    EXPECT_EQ(post(path, move(4, 1, "b"), 200)["data"]["seq"], 2);
    EXPECT_EQ(post(path, move(0, 2, "c"), 409)["error"]["code"], "NOT_YOUR_TURN");

    const auto since = get("/games/tables/tbl-hangout-1?renderer=1&since=1");
    ASSERT_EQ(since["recent"].size(), 2u);
    EXPECT_EQ(since["recent"][0]["seq"], 2);

    EXPECT_EQ(post("/games/tables/tbl-hangout-1/end", json::object(), 200)["data"]["view"]["status"],
              "finished");
    EXPECT_EQ(post(path, move(0, 3, "d"), 409)["error"]["code"], "GAME_OVER");
    post("/games/tables/nothing/end", json::object(), 404);
}

} // namespace
} // namespace sonvela::fakeservice
