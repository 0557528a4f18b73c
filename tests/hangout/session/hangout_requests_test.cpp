// The hangout's request builders: verbs, paths with the id encoded, bodies with only what is set,
// and an id that would move the request elsewhere refused.

#include "sdk/requests/hangout_requests.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::sdk {
namespace {

using nlohmann::json;

TEST(HangoutRequests, VerbsPathsAndBodies) {
    struct Row {
        Request request;
        std::string method, path;
        // No body and an empty object are different: closing sends none, while the token request
        // sends {}.
        std::optional<json> body;
    };
    // The first row shows the encoding: the space turns into %20 and the slash into %2F, so the id
    // stays one path segment. Chat text keeps its outer spaces. An unset value leaves its key out,
    // as in the ban without minutes, while an empty description is still sent.
    const Row rows[] = {
        {hangoutDetailsRequest("hg 1/x"), "GET", "/hangouts/hg%201%2Fx", std::nullopt},
        {hangoutTokenRequest("hg-1"), "POST", "/hangouts/hg-1/token", json::object()},
        {closeHangoutRequest("hg-1"), "POST", "/hangouts/hg-1/close", std::nullopt},
        {hangoutStateRequest("hg-1"), "GET", "/hangouts/hg-1/state", std::nullopt},
        {hangoutMembershipsRequest("hg-1"), "GET", "/hangouts/hg-1/memberships", std::nullopt},
        {hangoutChatRequest("hg-1", " hi "), "POST", "/hangouts/hg-1/chat", json{{"content", " hi "}}},
        {hangoutHandRequest("hg-1", "raised"), "POST", "/hangouts/hg-1/hand", json{{"state", "raised"}}},
        {hangoutHandRequest("hg-1", "none", "p2"), "POST", "/hangouts/hg-1/hand",
         json{{"state", "none"}, {"target_profile_id", "p2"}}},
        {hangoutTargetRequest("hg-1", "kick", "p2"), "POST", "/hangouts/hg-1/kick",
         json{{"target_profile_id", "p2"}}},
        {hangoutBanRequest("hg-1", "p2", std::nullopt), "POST", "/hangouts/hg-1/ban",
         json{{"target_profile_id", "p2"}}},
        {hangoutBanRequest("hg-1", "p2", 15), "POST", "/hangouts/hg-1/ban",
         json{{"target_profile_id", "p2"}, {"minutes", 15}}},
        {hangoutRoleRequest("hg-1", "p2", "admin"), "PUT", "/hangouts/hg-1/role",
         json{{"role", "admin"}, {"target_profile_id", "p2"}}},
        {editHangoutRequest("hg-1", std::nullopt, std::string()), "PATCH", "/hangouts/hg-1",
         json{{"description", ""}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_FALSE(row.request.refused);
        EXPECT_EQ(row.request.method, row.method);
        EXPECT_EQ(row.request.path, row.path);
        // JSON objects compare by content, so the order of the keys in the rows doesn't matter.
        EXPECT_EQ(row.request.body, row.body);
    }
}

// Percent-encoding leaves dots as they are, so these ids can't be made harmless by encoding:
// "/hangouts/../token" would resolve to "/token". An empty id would leave an empty segment.
TEST(HangoutRequests, AnIdThatIsADotSegmentIsRefused) {
    for (const char* id : {".", "..", ""}) {
        SCOPED_TRACE(id);
        // Checked on one builder with only an id and on one that also takes content.
        EXPECT_TRUE(hangoutTokenRequest(id).refused.has_value());
        EXPECT_TRUE(hangoutChatRequest(id, "x").refused.has_value());
    }
}

} // namespace
} // namespace sonvela::sdk
