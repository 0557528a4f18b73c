// The hangouts list, peek and create requests: the query in its fixed order, the encoded id, and the
// create body with only what is set.

#include "sdk/models/create_requests.h"
#include "sdk/requests/hangout_requests.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::sdk {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(HangoutListRequests, TheQueryKeepsItsOrderAndLeavesOutWhatIsUnset) {
    const auto list = hangoutListRequest();
    EXPECT_EQ(list.method, "GET");
    EXPECT_EQ(list.path, "/hangouts");
    // Pairs is a vector, so the comparison fails on a changed order as well as on a changed value.
    EXPECT_EQ(list.query, (Pairs{{"visibility", "public"}, {"status", "open"}, {"limit", "50"}}));
    // Members not named here keep their defaults, so public, open and 50 still appear; owner_id
    // goes before limit, and offset comes last.
    EXPECT_EQ(hangoutListRequest({.ownerId = "u1", .offset = 50}).query, (Pairs{{"visibility", "public"},
                                                                                {"status", "open"},
                                                                                {"owner_id", "u1"},
                                                                                {"limit", "50"},
                                                                                {"offset", "50"}}));
    // Leaving a member out would bring its default back, so each one is set to nullopt to drop its
    // pair.
    EXPECT_TRUE(hangoutListRequest({.visibility = std::nullopt,
                                    .status = std::nullopt,
                                    .ownerId = std::nullopt,
                                    .limit = std::nullopt,
                                    .offset = std::nullopt})
                    .query.empty());
}

TEST(HangoutListRequests, ThePeekEncodesTheIdAndRefusesADotSegment) {
    // An unencoded slash would split the id into two path segments.
    EXPECT_EQ(hangoutPeekRequest("hg 1/x").path, "/hangouts/hg%201%2Fx/peek");
    EXPECT_FALSE(hangoutPeekRequest("hg-1").refused.has_value());
    // Percent-encoding leaves dots alone, and a resolved "/hangouts/../peek" would become "/peek",
    // so this id is refused instead.
    EXPECT_TRUE(hangoutPeekRequest("..").refused.has_value());
}

TEST(HangoutListRequests, TheCreateBodyCarriesOnlyWhatIsSet) {
    models::CreateHangoutRequest body;
    body.title = "Night owls";
    body.visibility = "public";
    const auto request = createHangoutRequest(body);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/hangouts");
    // Stops the test here when there is no body, since the next line dereferences it.
    ASSERT_TRUE(request.body.has_value());
    // Whole objects are compared, so an extra key fails even if its value is null.
    EXPECT_EQ(*request.body, (nlohmann::json{{"title", "Night owls"}, {"visibility", "public"}}));
}

} // namespace
} // namespace sonvela::sdk
