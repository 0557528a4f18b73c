// The local service's profiles and follows: the seeded relations, a follow that needs approval,
// blocking, answering the seeded request, capped people pages, the own photo and profile edits,
// all read back through the client's own records.

#include "fakeservice/service_fixture.h"

#include "sdk/models/follow.h"
#include "sdk/models/notification_list_response.h"
#include "sdk/models/pin.h"
#include "sdk/models/profile.h"
#include "sdk/models/profile_photo.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

using fixture::kKwame;
using fixture::kMina;

constexpr const char* kNoor = "7d1f2c4e-0008-4a8e-9b1a-5c6d7e8f9008"; // asked to follow the account

class ProfileRoutes : public fixture::SignedInServiceTest {
protected:
    template <typename T> T get(const std::string& path, int status = 200) {
        auto res = api->Get(path, bearer());
        EXPECT_TRUE(res && res->status == status) << path << " " << (res ? res->body : "no answer");
        return res ? json::parse(res->body).get<T>() : T{};
    }
    json send(const std::string& method, const std::string& path, const json& body = json::object()) {
        httplib::Result res = method == "POST" ? api->Post(path, bearer(), body.dump(), "application/json")
                              : method == "PATCH"
                                  ? api->Patch(path, bearer(), body.dump(), "application/json")
                              : method == "DELETE" ? api->Delete(path, bearer())
                                                   : api->Put(path, bearer(), body.dump(), "image/png");
        last = res ? res->status : 0;
        return res ? json::parse(res->body) : json();
    }
    sdk::models::RelationshipStatus relation(const std::string& id) {
        return get<sdk::models::RelationshipStatusResponse>("/profiles/" + id + "/relationship").data;
    }
    int last = 0;
};

TEST_F(ProfileRoutes, TheSeedHoldsTheRelationsAndAFollowNeedingApprovalWaits) {
    const auto mina = get<sdk::models::ProfileDetailSuccessResponse>(std::string("/profiles/") + kMina).data;
    EXPECT_EQ(mina.username, "mina");
    const auto counts = get<sdk::models::FollowCountsResponse>("/follows/counts/" + account.userId).data;
    EXPECT_EQ(counts.follower_count, 2);
    EXPECT_EQ(counts.following_count, 4);
    auto r = relation(kMina);
    EXPECT_TRUE(r.is_following);
    EXPECT_TRUE(r.is_followed_by);
    EXPECT_EQ(r.follow_status, "following");

    r = relation(kKwame);
    EXPECT_EQ(r.require_follow_approval, true);
    const auto followed = send("POST", std::string("/profiles/") + kKwame + "/follow")
                              .get<sdk::models::FollowCreateResultResponse>();
    EXPECT_EQ(last, 201);
    EXPECT_TRUE(followed.success);
    EXPECT_TRUE(followed.data.success);
    EXPECT_EQ(followed.data.follow_status, "pending");
    r = relation(kKwame);
    EXPECT_FALSE(r.is_following);
    EXPECT_EQ(r.follow_status, "pending");
    send("DELETE", std::string("/profiles/") + kKwame + "/follow");
    EXPECT_EQ(relation(kKwame).follow_status, "none");
    get<json>("/profiles/nobody", 404);
}

TEST_F(ProfileRoutes, ABlockEndsTheFollowsBothWaysUntilUnblocked) {
    send("POST", std::string("/profiles/") + kMina + "/block");
    EXPECT_EQ(last, 200);
    auto r = relation(kMina);
    EXPECT_TRUE(r.is_blocked);
    EXPECT_FALSE(r.is_following);
    EXPECT_FALSE(r.is_followed_by);
    EXPECT_EQ(r.can_message, false);
    send("POST", std::string("/profiles/") + kMina + "/follow");
    EXPECT_EQ(last, 404) << "no follow across a block";
    send("DELETE", std::string("/profiles/") + kMina + "/block");
    EXPECT_FALSE(relation(kMina).is_blocked);
    EXPECT_EQ(relation(kMina).follow_status, "none");
}

TEST_F(ProfileRoutes, TheSeededRequestIsAnsweredOnceAndItsPersonFollows) {
    auto requests = get<sdk::models::FollowRequestListResponse>("/follows/requests?limit=25&offset=0").data;
    ASSERT_EQ(requests.total, 1);
    EXPECT_EQ(requests.items[0].id, kNoor);
    EXPECT_FALSE(requests.items[0].requested_at.empty());
    send("POST", std::string("/follows/requests/") + kNoor + "/accept");
    EXPECT_EQ(last, 200);
    send("POST", std::string("/follows/requests/") + kNoor + "/decline");
    EXPECT_EQ(last, 404) << "answered already";
    EXPECT_EQ(get<sdk::models::FollowRequestListResponse>("/follows/requests").data.total, 0);
    const auto followers =
        get<sdk::models::FollowListResponse>("/profiles/" + account.userId + "/followers").data;
    EXPECT_EQ(followers.total, 3);
    const auto noor = std::find_if(followers.items.begin(), followers.items.end(),
                                   [](const auto& e) { return e.id == kNoor; });
    ASSERT_NE(noor, followers.items.end());
    EXPECT_EQ(noor->is_following, false) << "the viewer's own relation to the person";
    EXPECT_EQ(noor->follow_status, "none");

    // A new request told live.
    httplib::Client dev("127.0.0.1", service->ports().api);
    auto res = dev.Post("/dev/follow-requests", R"({"from":"lupe"})", "application/json");
    ASSERT_TRUE(res && res->status == 201);
    EXPECT_EQ(get<sdk::models::FollowRequestListResponse>("/follows/requests").data.total, 1);
    // As the real service does, the request is the newest notification too, naming who asked.
    const auto newest = get<sdk::models::NotificationListResponse>("/notifications?limit=1").data.items;
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].type, "follow_request_received");
    EXPECT_FALSE(newest[0].read_at.has_value() && !newest[0].read_at->empty());
    ASSERT_EQ(newest[0].actors.size(), 1u);
    EXPECT_EQ(newest[0].actors[0].username, "lupe");
    EXPECT_FALSE(newest[0].target.id.empty());
}

TEST_F(ProfileRoutes, PeoplePagesHoldAtMostTen) {
    const auto page =
        get<sdk::models::FollowListResponse>("/profiles/" + account.userId + "/following?limit=25").data;
    EXPECT_EQ(page.limit, 10);
    EXPECT_EQ(page.total, 4);
    EXPECT_EQ(page.items.size(), 4u);
}

TEST_F(ProfileRoutes, TheOwnPhotoGoesToReviewAndTheProfileTakesEdits) {
    auto photos = get<sdk::models::OwnProfileAvatarsResponse>("/profiles/me/avatar").data;
    EXPECT_EQ(photos.upload_status, "open");
    EXPECT_FALSE(photos.current);
    send("PUT", "/profiles/me/avatar", json("png bytes"));
    EXPECT_EQ(last, 200);
    photos = get<sdk::models::OwnProfileAvatarsResponse>("/profiles/me/avatar").data;
    ASSERT_TRUE(photos.pending);
    send("PATCH", "/profiles/me/avatar", {{"description", "A heron"}});
    EXPECT_EQ(get<sdk::models::OwnProfileAvatarsResponse>("/profiles/me/avatar").data.pending->description,
              "A heron");
    send("DELETE", "/profiles/me/avatar");
    EXPECT_FALSE(get<sdk::models::OwnProfileAvatarsResponse>("/profiles/me/avatar").data.pending);

    const auto saved = send("PATCH", "/profiles/me", {{"full_name", "River O."}, {"pronouns", "they"}})
                           .get<sdk::models::ProfileSuccessResponse>()
                           .data;
    EXPECT_EQ(saved.full_name, "River O.");
    EXPECT_EQ(get<sdk::models::ProfileDetailSuccessResponse>("/profiles/" + account.userId).data.pronouns,
              "they");
    const auto refused = send("PATCH", "/profiles/me", {{"username", "no spaces"}});
    EXPECT_EQ(last, 400);
    EXPECT_EQ(refused["error"]["code"], "VALIDATION_ERROR");
    EXPECT_TRUE(refused["error"]["details"]["fieldErrors"].contains("username"));

    const auto pins = get<sdk::models::ProfilePinsResponse>("/profiles/" + account.userId + "/pins").data;
    ASSERT_EQ(pins.items.size(), 1u);
    EXPECT_TRUE(pins.is_owner);
    send("DELETE", "/voxlets/" + pins.items[0].public_id + "/pin");
    EXPECT_TRUE(
        get<sdk::models::ProfilePinsResponse>("/profiles/" + account.userId + "/pins").data.items.empty());
}

} // namespace
} // namespace sonvela::fakeservice
