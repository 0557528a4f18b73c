// Reaction, tracking, transcript, update-body, settings, zone and trivia records: bodies that name only what
// changes, the raw setting value, and the reads that tolerate missing payloads.

#include "sdk/models/app_versions.h"
#include "sdk/models/listen_tracking.h"
#include "sdk/models/reaction_toggle.h"
#include "sdk/models/trivia.h"
#include "sdk/models/update_requests.h"
#include "sdk/models/update_results.h"
#include "sdk/models/user_settings_response.h"
#include "sdk/models/voxlet_transcript.h"
#include "sdk/models/zone_list.h"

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

// An update body names only what changes, so a default one must be an empty object. A member
// written by mistake would tell the server to change something.
TEST(UpdateRecords, EmptyUpdateBodiesWriteEmptyObjects) {
    // Each record goes through its own writer as it is converted to json here, so the loop below
    // needs no types.
    const json bodies[] = {UnmuteSubscriptionRequest{}, UpdateAccountRequest{},
                           UpdateBubbleRequest{},       UpdateGroupRequest{},
                           UpdateHangoutRequest{},      UpdatePhotoDescriptionRequest{},
                           UpdatePlaylistRequest{},     UpdateProfileRequest{},
                           UpdateVoxletRequest{},       UpdateSettingRequest{}};
    for (const auto& body : bodies)
        EXPECT_EQ(body.dump(), "{}");
    // Keys that the record doesn't know are ignored on reading.
    EXPECT_EQ(json::parse(R"({"anything": 1})").get<UnmuteSubscriptionRequest>(),
              UnmuteSubscriptionRequest{});
}

// The value is raw JSON of whatever type the setting has, so the writer can only use null to mean
// "not given".
TEST(UpdateRecords, SettingValueIsWrittenWheneverItIsNotNull) {
    // Each of these is blank, zero or empty yet not null. A writer that tested for emptiness would
    // lose a setting being switched off or cleared.
    for (const json& value : {json(false), json(0), json(""), json::array(), json::object()}) {
        EXPECT_EQ(json(UpdateSettingRequest{value}), (json{{"value", value}})) << value.dump();
    }
    // Writing takes a deep copy of the value. Adding a third element to the request afterwards
    // leaves the written list at two.
    UpdateSettingRequest nested{json{{"list", {1, 2}}}};
    const json written = nested;
    nested.value["list"].push_back(3);
    EXPECT_EQ(written.at("value").at("list").size(), 2u);

    // An explicit null and a missing key can't be told apart once read: both leave the value null.
    EXPECT_TRUE(json::parse(R"({"value": null})").get<UpdateSettingRequest>().value.is_null());
    EXPECT_TRUE(json::object().get<UpdateSettingRequest>().value.is_null());
}

TEST(UpdateRecords, BodiesHoldOnlyTheChangedMembers) {
    UpdateGroupRequest addSwitch;
    // False is a change in its own right. The writer looks at whether the member is set and not at
    // what it holds.
    addSwitch.members_can_add = false;
    EXPECT_EQ(json(addSwitch).dump(), R"({"members_can_add":false})");
    UpdateHangoutRequest retitled;
    retitled.title = "New";
    EXPECT_EQ(json(retitled).dump(), R"({"title":"New"})");
    UpdateProfileRequest approval;
    approval.require_follow_approval = true;
    EXPECT_EQ(json(approval).dump(), R"({"require_follow_approval":true})");

    // The membership was not in the answer but is a plain nested record, so it is written with
    // three blank members.
    const auto change = json::parse(R"({"ok": true})").get<MembershipChange>();
    EXPECT_EQ(json(change).dump(), R"({"membership":{"hangout_id":"","profile_id":"","role":""},"ok":true})");
    // A null role leaves the optional unset, so it disappears when the status is written again.
    EXPECT_EQ(json(json::parse(R"({"is_member": true, "role": null})").get<MembershipStatus>()).dump(),
              R"({"is_member":true})");
}

TEST(TrackingRecords, ListenReportAsThePlaybackControllerFillsIt) {
    TrackListenRequest report;
    report.completed = true;
    // The duration is floating-point, so twelve seconds go out as 12.0.
    report.duration_seconds = 12;
    report.platform = "desktop";
    report.voxlet_id = "vx-1";
    EXPECT_EQ(json(report).dump(),
              R"({"completed":true,"duration_seconds":12.0,"platform":"desktop","voxlet_id":"vx-1"})");
    // The platform is the only optional among these four members and so the only one a default
    // report leaves out.
    EXPECT_EQ(json(TrackListenRequest{}).dump(),
              R"({"completed":false,"duration_seconds":0.0,"voxlet_id":""})");

    TrackShareRequest share;
    share.entity_id = "vx-2";
    share.entity_type = "voxlet";
    EXPECT_EQ(json(share).dump(), R"({"entity_id":"vx-2","entity_type":"voxlet"})");

    // A null payload reads as a default toggle: a blank action, no reaction type, and no failure.
    const auto toggled = json::parse(R"({"data": null})").get<ToggleReactionResponse>();
    EXPECT_EQ(toggled.data.action, "");
    EXPECT_FALSE(toggled.data.reaction_type);
    EXPECT_FALSE(toggled.success);
}

// Missing words and an empty list of words mean different things, and both must survive being
// written.
TEST(TranscriptRecords, WordsAreAnOptionalArrayOfRecords) {
    const auto done = json::parse(R"({"status": "done"})").get<Transcript>();
    EXPECT_FALSE(done.words);
    EXPECT_EQ(json(done).dump(), R"({"status":"done"})");

    // The empty list sets the optional, so the key is written as an empty array. The transcript
    // above never had the key and writes none.
    const auto empty = json::parse(R"({"words": []})").get<Transcript>();
    ASSERT_TRUE(empty.words);
    EXPECT_EQ(json(empty).at("words"), json::array());

    // Elements that aren't objects become default words and keep their positions, so the real word
    // is still the third.
    const auto odd = json::parse(R"({"words": [null, 4, {"start": 1, "w": "hi"}]})").get<Transcript>();
    ASSERT_EQ(odd.words->size(), 3u);
    EXPECT_EQ((*odd.words)[0], TranscriptWord{});
    EXPECT_EQ((*odd.words)[1], TranscriptWord{});
    EXPECT_EQ((*odd.words)[2].start, 1.0);

    // An object in place of the list is a failure and isn't taken for an empty list. Only the end
    // of the message is compared.
    EXPECT_TRUE(endsWith(readFailure<TranscriptResponse>(json::parse(R"({"data": {"words": {}}})")),
                         "words: [json.exception.type_error.302] type must be array, but is object"));
    // A bad member inside an element is reported under its own key, "start", and not under
    // "words".
    EXPECT_TRUE(
        endsWith(readFailure<TranscriptResponse>(json::parse(R"({"data": {"words": [{"start": "0"}]}})")),
                 "start: [json.exception.type_error.302] type must be number, but is string"));
}

TEST(ZoneRecords, ZonesAndVersionsReadWithoutTheirPayloads) {
    EXPECT_TRUE(json::parse(R"({"data": null})").get<ZonesListResponse>().data.zones.empty());
    const auto zones =
        json::parse(R"({"zones": [null, 3, {"slug": "talk", "can_post": false}]})").get<ZonesList>().zones;
    // The size is asserted first because the indexing below would be undefined on a shorter list.
    ASSERT_EQ(zones.size(), 3u);
    EXPECT_EQ(zones[0], Zone{});
    // This checks that the optional is unset, not that it holds false. The next line compares with
    // false, which holds only when the optional is set.
    EXPECT_FALSE(zones[1].can_post);
    EXPECT_EQ(zones[2].can_post, false);
    EXPECT_FALSE(json(zones[0]).contains("can_post"));
    EXPECT_TRUE(endsWith(readFailure<ZonesListResponse>(json::parse(R"({"data": {"zones": {}}})")),
                         "zones: [json.exception.type_error.302] type must be array, but is object"));
    EXPECT_TRUE(
        endsWith(readFailure<ZonesListResponse>(json::parse(R"({"data": {"zones": [{"can_post": "yes"}]}})")),
                 "can_post: [json.exception.type_error.302] type must be boolean, but is string"));

    // Only one platform is in the body, yet the other is written with all its plain members blank.
    EXPECT_EQ(json(json::parse(R"({"android": {"latest": "2.0"}})").get<AppVersions>()).at("ios").dump(),
              R"({"latest":"","min":"","storeUrl":""})");

    const auto settings =
        json::parse(R"({"data": [{"key": "privacy.default_visibility", "value": "followers"}]})")
            .get<UserSettingsResponse>();
    ASSERT_EQ(settings.data.size(), 1u);
    EXPECT_EQ(settings.data[0].value, "followers");
}

TEST(TriviaRecords, DefaultsAndTheUpdateBody) {
    // The count of thirteen covers the plain keys of a default question, so adding or dropping one
    // must be matched here.
    const json question = TriviaQuestion{};
    EXPECT_EQ(question.size(), 13u);
    EXPECT_EQ(question.at("flags").dump(),
              R"({"ambiguous":0,"offensive":0,"other":0,"outdated":0,"wrong_answer":0})");
    EXPECT_EQ(question.at("incorrect"), json::array());

    TriviaQuestionUpdateRequest update;
    update.status = "approved";
    EXPECT_EQ(json(update).dump(), R"({"status":"approved"})");
    // A set but empty list is written as an empty array, which tells it apart from an update that
    // leaves the incorrect answers alone.
    update.incorrect = std::vector<std::string>{};
    EXPECT_EQ(json(update).dump(), R"({"incorrect":[],"status":"approved"})");

    // The null item reads as a default question, while the null cursor stays unset and is left out
    // when written.
    const auto page = json::parse(R"({"items": [null], "next_cursor": null})").get<TriviaQuestionsPage>();
    EXPECT_EQ(page.items.at(0), TriviaQuestion{});
    EXPECT_FALSE(json(page).contains("next_cursor"));
    // The whole message is compared here, so nothing may come before the key.
    EXPECT_EQ(readFailure<TriviaQuestion>(json::parse(R"({"id": "12"})")),
              "id: [json.exception.type_error.302] type must be number, but is string");
}

} // namespace
