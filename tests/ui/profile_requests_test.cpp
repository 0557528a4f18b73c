// The request builders of profiles, photos, pins, following and blocking.

#include "sdk/requests/follow_requests.h"
#include "sdk/requests/profile_requests.h"
#include "ui/profile/edit_profile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::sdk {
namespace {

using nlohmann::json;
using Query = std::vector<std::pair<std::string, std::string>>;

// Checks what the builders put into a Request, without sending anything: method, path, query and
// body. The first test runs a table in which each row holds a built request beside the values it
// must carry. The other two cover what the table leaves out: an upload whose bytes travel outside
// the JSON body, and ids that must mark the request as refused.
TEST(ProfileRequests, MethodsPathsQueriesAndBodies) {
    // A description that is set but empty still reaches the body as "", while the default request
    // in the table gives {}. That keeps clearing the words apart from leaving them alone.
    models::UpdatePhotoDescriptionRequest cleared;
    cleared.description = "";
    // Only this field is set, so the expected body has this one key; unset fields must be left
    // out, not sent as null.
    models::UpdateProfileRequest privacy;
    privacy.require_follow_approval = true;
    struct Case {
        Request request;
        std::string method;
        std::string path;
        Query query;
        // Empty means no body at all, which differs from json::object(): a follow posts {}, while
        // a block posts nothing.
        std::optional<json> body;
    };
    // Ids are percent-encoded as one path segment, so the slash in "a b/c" becomes %2F and cannot
    // start a new segment; "é" is encoded by its two UTF-8 bytes. An absent limit is left out of
    // the query, and a negative offset passes through unclamped.
    const std::vector<Case> cases = {
        {profileRequest("u1"), "GET", "/profiles/u1", {}, std::nullopt},
        {profileRequest("a b/c"), "GET", "/profiles/a%20b%2Fc", {}, std::nullopt},
        {followCountsRequest("u1"), "GET", "/follows/counts/u1", {}, std::nullopt},
        {relationshipRequest("u1"), "GET", "/profiles/u1/relationship", {}, std::nullopt},
        {pinsRequest("u1"), "GET", "/profiles/u1/pins", {}, std::nullopt},
        {ownPhotosRequest(), "GET", "/profiles/me/avatar", {}, std::nullopt},
        {describePhotoRequest(cleared), "PATCH", "/profiles/me/avatar", {}, json{{"description", ""}}},
        {describePhotoRequest({}), "PATCH", "/profiles/me/avatar", {}, json::object()},
        {removePhotoRequest(), "DELETE", "/profiles/me/avatar", {}, std::nullopt},
        {unpinRequest("vx 1"), "DELETE", "/voxlets/vx%201/pin", {}, std::nullopt},
        {ui::makeUpdateProfileRequest(privacy),
         "PATCH",
         "/profiles/me",
         {},
         json{{"require_follow_approval", true}}},
        {followRequest("u1"), "POST", "/profiles/u1/follow", {}, json::object()},
        {followRequest("é"), "POST", "/profiles/%C3%A9/follow", {}, json::object()},
        {unfollowRequest("u1"), "DELETE", "/profiles/u1/follow", {}, std::nullopt},
        {blockRequest("u1"), "POST", "/profiles/u1/block", {}, std::nullopt},
        {unblockRequest("u1"), "DELETE", "/profiles/u1/block", {}, std::nullopt},
        {listFollowRequestsRequest({25, 0}),
         "GET",
         "/follows/requests",
         {{"limit", "25"}, {"offset", "0"}},
         std::nullopt},
        {listFollowRequestsRequest({std::nullopt, -3}),
         "GET",
         "/follows/requests",
         {{"offset", "-3"}},
         std::nullopt},
        {acceptFollowRequestRequest("r+1"), "POST", "/follows/requests/r%2B1/accept", {}, std::nullopt},
        {declineFollowRequestRequest("r1"), "POST", "/follows/requests/r1/decline", {}, std::nullopt},
        {followListRequest(FollowListKind::Followers, "u1", 25, 0),
         "GET",
         "/profiles/u1/followers",
         {{"limit", "25"}, {"offset", "0"}},
         std::nullopt},
        {followListRequest(FollowListKind::Following, "u1", 25, 37),
         "GET",
         "/profiles/u1/following",
         {{"limit", "25"}, {"offset", "37"}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        EXPECT_EQ(c.request.method, c.method);
        EXPECT_EQ(c.request.path, c.path);
        // The query is a vector of pairs, so order counts: limit must come before offset.
        EXPECT_EQ(c.request.query, c.query);
        EXPECT_EQ(c.request.body, c.body);
        EXPECT_FALSE(c.request.rawBody);
        EXPECT_FALSE(c.request.refused);
    }
}

TEST(ProfileRequests, AnUploadSendsThePhotoAsItIs) {
    // The explicit length keeps the zero byte and the one after it. Without it the string would
    // end after "PNG", and a builder that cuts at a zero byte would still pass.
    const std::string bytes("\x89PNG\0\x01", 6);
    const auto request = uploadPhotoRequest("image/png", bytes);
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.path, "/profiles/me/avatar");
    EXPECT_EQ(request.contentType, "image/png");
    EXPECT_EQ(request.rawBody, bytes);
    EXPECT_FALSE(request.body);
}

TEST(ProfileRequests, AnIdThatWouldLeaveItsSegmentIsRefused) {
    // Percent-encoding leaves dots as they are, so "." and ".." would survive it and be resolved
    // as path steps; an empty id would leave an empty segment. Such ids have to be refused rather
    // than encoded.
    for (const auto& request : {profileRequest(".."), relationshipRequest("."), followRequest(".."),
                                blockRequest(""), acceptFollowRequestRequest(".."), unpinRequest("..")})
        EXPECT_TRUE(request.refused) << request.path;
}

} // namespace
} // namespace sonvela::sdk
