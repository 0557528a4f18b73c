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

TEST_F(GamesRoutes, CatalogueRulesAndASoloTableWhoseBotMoves) {
    EXPECT_EQ(get("/games/noughts")["game"]["name"], "Noughts and crosses");
    EXPECT_FALSE(get("/games/noughts")["game"]["rules"]["sections"].empty());
    EXPECT_EQ(api->Get("/games/go", bearer())->status, 404);

    const json solo = {{"game_key", "noughts"},
                       {"renderer", 1},
                       {"venue", {{"type", "solo"}}},
                       {"bots", {{{"skill", "steady"}}}}};
    EXPECT_EQ(
        post("/games/tables", {{"game_key", "chess"}, {"venue", {{"type", "solo"}}}}, 422)["error"]["code"],
        "UNKNOWN_GAME");
    EXPECT_EQ(post("/games/tables",
                   {{"game_key", "noughts"}, {"venue", {{"type", "solo"}}}, {"bots", json::array()}},
                   422)["error"]["code"],
              "SEATS");
    const auto created = post("/games/tables", solo, 201)["data"];
    const std::string id = created["table"]["public_id"];
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(created["view"]["seats"][1]["is_bot"]);

    const auto mine = get("/games/tables/mine");
    bool listed = false;
    for (const auto& table : mine["tables"])
        if (table["public_id"] == id) {
            listed = true;
            EXPECT_EQ(table["place"], "Against bots") << "the games list names where each table is";
        }
    EXPECT_TRUE(listed);

    // The member's move and the bot's answer come back in one update.
    const auto reply = post("/games/tables/" + id + "/actions", move(4, 1, "m1"), 200)["data"];
    EXPECT_EQ(reply["seq"], 2) << "one update, one sequence number";
    ASSERT_GE(reply["events"].size(), 3u);
    EXPECT_EQ(reply["events"][2]["text"], "Steady bot placed O in the top left.");
}

} // namespace
} // namespace sonvela::fakeservice
