// Notification, follow, hangout-list and bubble-page records: targets and entities that may be missing or
// odd, follow states that live in optional members, and pages read without their payload.

#include "sdk/models/bubble_pages.h"
#include "sdk/models/follow.h"
#include "sdk/models/hangout_lists.h"
#include "sdk/models/notification.h"

#include "sdk/model_fields.h"

#include "read_failure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using sonvela::test::readFailure;
using sonvela::test::endsWith;

using namespace sonvela::sdk::models;
using nlohmann::json;

TEST(NotificationRecords, TargetsAndEntitiesReadWhatIsThere) {
    const auto unread = json::parse(R"({"id": "n1", "read_at": null})").get<Notification>();
    EXPECT_FALSE(unread.read_at);
    EXPECT_EQ(json::parse(R"({"read_at": "read"})").get<Notification>().read_at, "read");

    const auto entities =
        json::parse(R"({"voxlet": {"public_id": "vx-1"}})").get<NotificationTargetEntities>();
    ASSERT_TRUE(entities.voxlet);
    EXPECT_EQ(entities.voxlet->public_id, "vx-1");
    EXPECT_FALSE(entities.bubble || entities.comment);
    EXPECT_EQ(json::object().get<NotificationTargetEntities>(), NotificationTargetEntities{});

    const auto odd = json::parse(R"({"target": "x", "target_entities": [1]})").get<Notification>();
    EXPECT_EQ(odd.target, NotificationTarget{});
    EXPECT_EQ(odd.target_entities, NotificationTargetEntities{});

    const auto preview = json::parse(R"({"preview": "text"})").get<NotificationTarget>();
    ASSERT_TRUE(preview.preview);
    EXPECT_EQ(*preview.preview, NotificationPreview{});

    const json written = Notification{};
    EXPECT_EQ(written.at("target").dump(), R"({"id":"","type":""})");
    EXPECT_EQ(written.at("target_entities").dump(), "{}");
    EXPECT_FALSE(written.contains("read_at"));

    const auto page = json::parse(R"({"items": []})").get<NotificationList>();
    EXPECT_TRUE(page.items.empty());
    EXPECT_EQ(page.total, 0);
    EXPECT_EQ(page.unread_count, 0);
    EXPECT_TRUE(endsWith(readFailure<NotificationList>(json::parse(R"({"items": [{}, {}, {"type": 3}]})")),
                         "type: [json.exception.type_error.302] type must be string, but is number"));
}

TEST(FollowRecords, FollowStateLivesInOptionalMembers) {
    const auto entry = json::parse(R"({"id": "p1", "is_following": null})").get<FollowListEntry>();
    EXPECT_FALSE(entry.is_following || entry.follow_status);
    const json written = entry;
    EXPECT_FALSE(written.contains("is_following") || written.contains("follow_status"));

    // Unlike a list entry, the follow state's `is_following` is plain.
    EXPECT_EQ(json(json::object().get<FollowState>()).dump(), R"({"is_following":false})");

    EXPECT_EQ(json::object().get<FollowCreateResult>().follow_status, "");
    EXPECT_EQ(json(FollowProfileRequest{}).dump(), "{}");
    EXPECT_EQ(json(FollowProfileRequest{false}).dump(), R"({"notify_new_voxlets":false})");

    const auto list = json::parse(R"({"data": {"items": [null, 3]}})").get<FollowListResponse>();
    ASSERT_EQ(list.data.items.size(), 2u);
    EXPECT_EQ(list.data.items[1], FollowListEntry{});
    const auto none = json::parse(R"({"data": null})").get<FollowCountsResponse>();
    EXPECT_EQ(none.data.follower_count, 0);
    EXPECT_FALSE(none.success);
    EXPECT_TRUE(endsWith(readFailure<FollowRequestListResponse>(json::parse(R"({"data": {"items": {}}})")),
                         "items: [json.exception.type_error.302] type must be array, but is object"));
    EXPECT_TRUE(endsWith(readFailure<FollowListResponse>(json::parse(R"({"data": {"total": "9"}})")),
                         "total: [json.exception.type_error.302] type must be number, but is string"));
}

TEST(HangoutListRecords, PagesReadWithoutTheirPayloads) {
    for (const json& body : {json::object(), json::parse(R"({"data": null})"), json::array(), json("x")}) {
        EXPECT_EQ(body.get<ListHangoutsResponse>(), ListHangoutsResponse{}) << body.dump();
        EXPECT_EQ(body.get<ListMembershipsResponse>(), ListMembershipsResponse{}) << body.dump();
    }
    EXPECT_EQ(json::parse(R"({"pagination": "x"})").get<HangoutList>().pagination, HangoutListPagination{});

    const auto memberships = json::parse(R"({"memberships": [null, 4, {"profile_id": "p1", "role": "mod"}]})")
                                 .get<HangoutMemberships>()
                                 .memberships;
    ASSERT_EQ(memberships.size(), 3u);
    EXPECT_EQ(memberships[0], Membership{});
    EXPECT_EQ(memberships[2].role, "mod");
    EXPECT_TRUE(json(memberships[0]).at("profile").is_object());

    for (const char* key : {"memberships", "participants", "requests"}) {
        const json body = {{"data", {{key, json::object()}}}};
        const std::string failure = readFailure<ListMembershipsResponse>(body) +
                                    readFailure<ListHangoutStateResponse>(body) +
                                    readFailure<ListHangoutRequestsResponse>(body);
        EXPECT_TRUE(failure.find(std::string(key) +
                                 ": [json.exception.type_error.302] type must be array, but is object") !=
                    std::string::npos)
            << key;
    }

    const auto bubbles = json::parse(R"({"has_more": null, "next_cursor": null})").get<MyBubblesPage>();
    EXPECT_EQ(json(bubbles).dump(), R"({"has_more":false,"items":[]})");
}

} // namespace
