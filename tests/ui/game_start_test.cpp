// Starting games without dialogs: which catalogue rows a venue offers, the bot counts of a solo
// table, the bodies sent for each venue, the failure sentences and the request builders.
#include "ui/games/game_start.h"

#include "sdk/models/game_requests.h"
#include "sdk/requests/games_requests.h"

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

using nlohmann::json;

// Checks pure functions that turn server data and a member's choices into list rows, JSON bodies,
// sentences and requests, with no window and no network. Tables of cases feed venueGameChoices,
// botChoices and the two body builders, and a failure prints the case's name or bounds so it can
// be told from its neighbours. The tests share no state, so their order does not matter, and the
// requests are inspected without being sent.
TEST(VenueGameChoices, ListsGamesForSeveralPlayers) {
    struct Case {
        const char* name;
        const char* payload;
        std::vector<std::string> rows;
    };
    // A missing min_seats reads as 1, so max_seats 4 alone gives "1 to 4 players"; a missing
    // max_seats drops the row, as with "Bare". In the last case the numeric name and the string
    // "2" both count as missing, which leaves a bare comma and a range from 1 to 3.
    const std::vector<Case> cases = {
        {"equal counts",
         R"({"games":[{"key":"chess","name":"Chess","min_seats":2,"max_seats":2}]})",
         {"Chess, 2 players"}},
        {"a range",
         R"({"games":[{"key":"c","name":"Chess","min_seats":2,"max_seats":6}]})",
         {"Chess, 2 to 6 players"}},
        {"no name begins with the comma", R"({"games":[{"key":"c","max_seats":4}]})", {", 1 to 4 players"}},
        {"solo games and strays are left out",
         R"({"games":[{"name":"Solo","max_seats":1},{"name":"Bare"},"text",5]})",
         {}},
        {"no games", R"({})", {}},
        {"wrong types read as missing",
         R"({"games":[{"name":3,"min_seats":"2","max_seats":3}]})",
         {", 1 to 3 players"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(venueGameChoices(json::parse(c.payload)).rows, c.rows) << c.name;
}

TEST(BotChoices, OfferCountsAroundTheSeats) {
    struct Case {
        std::int32_t min;
        std::int32_t max;
        std::vector<std::string> rows;
        std::size_t selected;
    };
    // The member fills one seat, so the counts run from min - 1 to max - 1: 2..4 offers 1 to 3
    // bots. selected is an index into rows, not a count: 2 in the 2..4 case means "3 bots", while
    // 0 in the 5..8 case means "4 bots".
    const std::vector<Case> cases = {
        {1, 1, {"No bots, just you"}, 0},
        {1, 2, {"No bots, just you", "1 bot"}, 1},
        {2, 4, {"1 bot", "2 bots", "3 bots"}, 2},
        {5, 8, {"4 bots", "5 bots", "6 bots", "7 bots"}, 0},
        {0, 1, {"No bots, just you"}, 0},
        {3, 1, {"2 bots"}, 0}, // the highest never falls below the lowest
    };
    for (const auto& c : cases) {
        const auto choices = botChoices(c.min, c.max);
        EXPECT_EQ(choices.rows, c.rows) << c.min << ".." << c.max;
        EXPECT_EQ(choices.selected, c.selected) << c.min << ".." << c.max;
    }
    EXPECT_EQ(botChoices(1, 2'000'000'000).rows.size(), 65u); // a server's absurd count builds no huge list
}

TEST(TableBodies, FollowTheVenue) {
    games::VenueTable::Place hangout{"h-1", 0};
    games::VenueTable::Place conversation{"", 42};
    struct Case {
        const char* name;
        json body;
        json expected;
    };
    // Bodies are compared whole, so a stray key fails a case: the hangout is asked with true and
    // must still carry no pace. For a conversation the same flag becomes "live" or "async". A solo
    // body has bots even at 0, as an empty array.
    const std::vector<Case> cases = {
        {"hangout never sends a pace",
         venueTableBody("chess", hangout, true),
         {{"game_key", "chess"}, {"renderer", 1}, {"venue", {{"type", "hangout"}, {"hangout_id", "h-1"}}}}},
        {"conversation over days",
         venueTableBody("chess", conversation, false),
         {{"game_key", "chess"},
          {"renderer", 1},
          {"venue", {{"type", "conversation"}, {"conversation_id", 42}}},
          {"pace", "async"}}},
        {"conversation now",
         venueTableBody("chess", conversation, true),
         {{"game_key", "chess"},
          {"renderer", 1},
          {"venue", {{"type", "conversation"}, {"conversation_id", 42}}},
          {"pace", "live"}}},
        {"solo without bots",
         soloTableBody("patience", 0),
         {{"game_key", "patience"}, {"renderer", 1}, {"venue", {{"type", "solo"}}}, {"bots", json::array()}}},
        {"solo with two bots",
         soloTableBody("hearts", 2),
         {{"game_key", "hearts"},
          {"renderer", 1},
          {"venue", {{"type", "solo"}}},
          {"bots", {{{"skill", "steady"}}, {{"skill", "steady"}}}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.body, c.expected) << c.name << ": " << c.body.dump();
    EXPECT_EQ(paceRows().at(1), "Now, together");
}

TEST(TableFailureText, RefusalsSpeakTheServerSentence) {
    // The 403 passes the server's message on to the member, while the 500 and the offline error
    // with status 0 share one general sentence, so "Internal" is not shown.
    EXPECT_EQ(tableFailureText(Error{403, "forbidden", "Only members can start games.", ""}),
              "Only members can start games.");
    EXPECT_EQ(tableFailureText(Error{500, "server", "Internal", ""}),
              "The table could not be opened. Try again.");
    EXPECT_EQ(tableFailureText(Error{0, "offline", "No connection", ""}),
              "The table could not be opened. Try again.");
}

TEST(GameRequests, CatalogueTablesAndRules) {
    const auto list = sdk::listGamesRequest(1);
    EXPECT_EQ(list.method, "GET");
    EXPECT_EQ(list.path, "/games");
    EXPECT_EQ(list.query, (std::vector<std::pair<std::string, std::string>>{{"renderer", "1"}}));
    EXPECT_TRUE(sdk::listGamesRequest(std::nullopt).query.empty());

    const auto post = sdk::postGameTableRequest(sdk::models::CreateTableRequest{});
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/games/tables");
    EXPECT_TRUE(post.query.empty());
    EXPECT_TRUE(post.body.has_value());

    // The key has to stay one path segment, so its space and slash are escaped. ".." has nothing
    // to escape and would climb the path, which is why it is refused instead.
    const auto rules = sdk::getGameRequest("go fish/2");
    EXPECT_EQ(rules.method, "GET");
    EXPECT_EQ(rules.path, "/games/go%20fish%2F2");
    EXPECT_FALSE(rules.body.has_value());
    EXPECT_TRUE(sdk::getGameRequest("..").refused.has_value());

    EXPECT_EQ(sdk::myGameTablesRequest().path, "/games/tables/mine");
}

} // namespace
} // namespace sonvela::ui
