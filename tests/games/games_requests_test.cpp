// The game table requests: paths with their encoded table id, the query pairs in order, and the
// action body sent as given.
#include "sdk/requests/games_requests.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::sdk {

using nlohmann::json;
using Query = std::vector<std::pair<std::string, std::string>>;

// A non-empty first id wins, so the 9 beside "h 1" is ignored, while "" switches to the
// conversation id. The space stays raw in the query pairs, but the slash in "t/1" is encoded in
// the path, where it would otherwise split the segment. The since value 5000000000 doesn't fit in
// 32 bits.
TEST(GamesRequests, PathsMethodsAndQueries) {
    struct Case {
        Request request;
        const char* method;
        const char* path;
        Query query;
    } cases[] = {
        {venueTablesRequest("h 1", 9), "GET", "/games/tables", {{"hangout_id", "h 1"}}},
        {venueTablesRequest("", -7), "GET", "/games/tables", {{"conversation_id", "-7"}}},
        {gameTableRequest("t/1"), "GET", "/games/tables/t%2F1", {{"renderer", "1"}}},
        {gameTableRequest("t1", 5'000'000'000),
         "GET",
         "/games/tables/t1",
         {{"renderer", "1"}, {"since", "5000000000"}}},
        {endGameRequest("t1"), "POST", "/games/tables/t1/end", {}},
        {leaveSeatRequest("t1"), "DELETE", "/games/tables/t1/join", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.request.method, c.method) << c.path;
        EXPECT_EQ(c.request.path, c.path);
        EXPECT_EQ(c.request.query, c.query) << c.path;
        EXPECT_FALSE(c.request.refused) << c.path;
    }
    // Ending a game is a POST with no body at all, not an empty object.
    EXPECT_FALSE(endGameRequest("t1").body);
}

TEST(GamesRequests, TheActionBodyGoesAsGivenAndDotIdsAreRefused) {
    const json body = {
        {"action", {{"type", "place"}, {"option", 4}}}, {"based_on_seq", 7}, {"client_id", "c"}};
    const auto request = gameActionRequest("t1", body);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/games/tables/t1/actions");
    // Must stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(request.body);
    EXPECT_EQ(*request.body, body);
    // Percent-encoding leaves dots as they are, and URL handling resolves ".." as a step up: the
    // path would become /games/actions.
    EXPECT_TRUE(gameActionRequest("..", body).refused);
    EXPECT_TRUE(gameTableRequest(".").refused);
}

} // namespace sonvela::sdk
