// The places where single records depart from the shared reading and writing rules, and the failure
// messages of wrongly typed members deep inside responses.

#include "read_failure.h"
#include "sdk/models/admin.h"
#include "sdk/models/audio_file.h"
#include "sdk/models/ban.h"
#include "sdk/models/bubble.h"
#include "sdk/models/comment.h"
#include "sdk/models/feed.h"
#include "sdk/models/game_table_event.h"
#include "sdk/models/group_change.h"
#include "sdk/models/group_requests.h"
#include "sdk/models/hangout.h"
#include "sdk/models/hangout_requests.h"
#include "sdk/models/pending_avatar.h"
#include "sdk/models/pin.h"
#include "sdk/models/plan.h"
#include "sdk/models/playlist.h"
#include "sdk/models/profile_photo.h"
#include "sdk/models/report.h"
#include "sdk/models/report_review.h"
#include "sdk/models/room_token.h"
#include "sdk/models/search.h"
#include "sdk/models/settings.h"
#include "sdk/models/summary.h"
#include "sdk/models/voxlet.h"
#include "support/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace sonvela::sdk::models;
using nlohmann::json;
using sonvela::sdk::ParseError;
using sonvela::test::readFailure;

// Returns a reference into a document that lives until the program ends, so callers that alter a
// body must copy it into their own json first, as the tests here do. Both lookups use at(), so a
// misspelt record name throws instead of giving an empty body.
const json& fixture(const std::string& name) {
    // The file is read and parsed on the first call and shared by the tests after that. If the
    // file can't be opened, the parse throws, the static stays uninitialised, and the next call
    // tries again.
    static const json loaded = [] {
        std::ifstream in(sonvela::test::sourcePath("tests/models/fixtures") / "records_a.json");
        return json::parse(in);
    }();
    return loaded.at(name).at("fixture");
}

// The start of the library's own text for error 302. Cases put the key and a colon before it and
// the type complaint after it, as in "username: [json.exception.type_error.302] type must be
// string, but is number".
constexpr const char* kTypeError = "[json.exception.type_error.302] ";

// Each body starts as a fixture and gets one wrong member, so the message can be tied to that
// member. The table then pairs each altered body with the record type that reads it and the ending
// its message must have.
TEST(RecordsARules, AWrongTypeDeepInsideAResponseNamesTheInnermostKeyAndTheLibraryText) {
    json feed = fixture("GetPublicFeedResponse");
    // This is a reference into feed, so the changes below alter the body that is read. Appending
    // two copies of the first item makes sure index 2 exists and puts good voxlets ahead of the
    // bad one.
    auto& items = feed["data"]["items"];
    items.push_back(items[0]);
    items.push_back(items[0]);
    items[2]["author"]["username"] = 5;

    json voxlet = fixture("VoxletSuccessResponse");
    voxlet["data"]["duration_seconds"] = "61";
    json countsList = fixture("VoxletSuccessResponse");
    countsList["data"]["reaction_counts"] = json::array();
    json countsText = fixture("VoxletSuccessResponse");
    // A wrong value inside the map is reported under the map's key, "reaction_counts", and not
    // under "like". The boolean and comment variants below expect the same.
    countsText["data"]["reaction_counts"]["like"] = "2";
    json countsBool = fixture("VoxletSuccessResponse");
    countsBool["data"]["reaction_counts"]["like"] = true;
    json commentCounts = fixture("ListCommentsResponse");
    commentCounts["data"]["items"][0]["reaction_counts"]["like"] = "many";
    json bubble = fixture("BubbleResponse");
    bubble["data"]["member_count"] = "12";
    json signPart = fixture("SignPartResponse");
    // The key is spelled in camelCase on the wire, and the message must repeat that spelling.
    signPart["data"]["expiresAt"] = "soon";
    json reasons = fixture("ReportReasonsResponse");
    reasons["data"][0]["id"] = 12;
    json search = fixture("SearchVoxletsResponse");
    search["data"]["items"] = json::object();
    json report = fixture("ReportDetailResponse");
    report["data"]["severity"] = "high";
    json peek = fixture("HangoutPeekResponse");
    peek["data"]["on_stage"] = json::object();
    json token = fixture("IssueTokenResponse");
    token["data"]["ice_servers"] = json::object();
    json chat = fixture("SendHangoutChatResponse");
    chat["data"]["message"]["content"] = 5;
    json admin = fixture("AdminUserDetailResponse");
    admin["data"]["settings"] = json::array();
    json held = fixture("PendingAvatarListResponse");
    // This id is a number, unlike the reason id above, which is text. The two cases fail in
    // opposite directions under the same key name "id".
    held["data"]["items"][0]["group"]["id"] = "g1";
    json seat = fixture("GameTableEvent");
    seat["viewer"]["seat"] = "2";
    json events = fixture("GameTableEvent");
    events["events"] = json::object();
    json bans = fixture("ListBansResponse");
    bans["data"] = json::object();
    json add = fixture("AddGroupMembersRequest");
    // The first element is good and the second is not. A list of plain values is reported under
    // the key of the list, without the position of the bad element.
    add["user_ids"] = json::array({"p1", 7});
    json settingLabels = fixture("SettingDefinitionsResponse");
    // A null element in a list of strings is a failure. That differs from a null in a list of
    // records, which reads as a default record in the page test further down.
    settingLabels["data"][0]["enum_options"] = json::array({"a", nullptr});

    struct Case {
        const char* what;
        // The read is deferred so that it runs inside the loop, under the trace that names its
        // case. The lambdas hold the bodies above by reference, so they must not outlive this
        // test.
        std::function<std::string()> read;
        // Only the end of the message is compared, which leaves room for text ahead of the
        // innermost key.
        std::string suffix;
    };
    const std::vector<Case> cases = {
        {"author of the third voxlet", [&] { return readFailure<GetPublicFeedResponse>(feed); },
         "username: " + std::string(kTypeError) + "type must be string, but is number"},
        {"duration as text", [&] { return readFailure<VoxletSuccessResponse>(voxlet); },
         "duration_seconds: " + std::string(kTypeError) + "type must be number, but is string"},
        {"reaction counts as a list", [&] { return readFailure<VoxletSuccessResponse>(countsList); },
         "reaction_counts: " + std::string(kTypeError) + "type must be object, but is array"},
        {"a reaction count as text", [&] { return readFailure<VoxletSuccessResponse>(countsText); },
         "reaction_counts: " + std::string(kTypeError) + "type must be number, but is string"},
        {"a reaction count as a boolean", [&] { return readFailure<VoxletSuccessResponse>(countsBool); },
         "reaction_counts: " + std::string(kTypeError) + "type must be number, but is boolean"},
        {"a comment's count as text", [&] { return readFailure<ListCommentsResponse>(commentCounts); },
         "reaction_counts: " + std::string(kTypeError) + "type must be number, but is string"},
        {"member count as text", [&] { return readFailure<BubbleResponse>(bubble); },
         "member_count: " + std::string(kTypeError) + "type must be number, but is string"},
        {"camelCase expiry as text", [&] { return readFailure<SignPartResponse>(signPart); },
         "expiresAt: " + std::string(kTypeError) + "type must be number, but is string"},
        {"numeric reason id", [&] { return readFailure<ReportReasonsResponse>(reasons); },
         "id: " + std::string(kTypeError) + "type must be string, but is number"},
        {"search items as an object", [&] { return readFailure<SearchVoxletsResponse>(search); },
         "items: " + std::string(kTypeError) + "type must be array, but is object"},
        {"severity as text", [&] { return readFailure<ReportDetailResponse>(report); },
         "severity: " + std::string(kTypeError) + "type must be number, but is string"},
        {"stage as an object", [&] { return readFailure<HangoutPeekResponse>(peek); },
         "on_stage: " + std::string(kTypeError) + "type must be array, but is object"},
        {"ICE servers as an object", [&] { return readFailure<IssueTokenResponse>(token); },
         "ice_servers: " + std::string(kTypeError) + "type must be array, but is object"},
        {"chat content as a number", [&] { return readFailure<SendHangoutChatResponse>(chat); },
         "content: " + std::string(kTypeError) + "type must be string, but is number"},
        {"settings as a list", [&] { return readFailure<AdminUserDetailResponse>(admin); },
         "settings: " + std::string(kTypeError) + "type must be object, but is array"},
        {"integer group id as text", [&] { return readFailure<PendingAvatarListResponse>(held); },
         "id: " + std::string(kTypeError) + "type must be number, but is string"},
        {"seat as text", [&] { return readFailure<GameTableEvent>(seat); },
         "seat: " + std::string(kTypeError) + "type must be number, but is string"},
        {"events as an object", [&] { return readFailure<GameTableEvent>(events); },
         "events: " + std::string(kTypeError) + "type must be array, but is object"},
        {"list payload as an object", [&] { return readFailure<ListBansResponse>(bans); },
         "data: " + std::string(kTypeError) + "type must be array, but is object"},
        {"a profile id as a number", [&] { return readFailure<AddGroupMembersRequest>(add); },
         "user_ids: " + std::string(kTypeError) + "type must be string, but is number"},
        {"a null option", [&] { return readFailure<SettingDefinitionsResponse>(settingLabels); },
         "enum_options: " + std::string(kTypeError) + "type must be string, but is null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A body that reads without failing gives an empty message. That can't end with a
        // non-empty suffix, so a failure that no longer happens is caught here too.
        EXPECT_THAT(c.read(), testing::EndsWith(c.suffix));
    }
}

// Covers truncation, optional members and nested defaults on one voxlet, first as read and then as
// written back.
TEST(RecordsARules, VoxletMembersFollowTheirKinds) {
    json body = fixture("Voxlet");
    // The member is a whole number, so the fraction is cut off and not rounded: 61.9 reads as 61.
    body["duration_seconds"] = 61.9;
    // A braced list of pairs that each begin with a string becomes a JSON object, so this is a map
    // with two counts and not an array of arrays.
    body["reaction_counts"] = {{"like", 2}, {"love", 1.5}};
    body["bubble"] = nullptr;
    // An empty object still counts as present. The optional is set and holds a default record,
    // whereas the null bubble above leaves its optional unset.
    body["content_type"] = json::object();
    body["zone"] = {{"name", "Music"}, {"slug", "music"}};
    const auto voxlet = body.get<Voxlet>();
    EXPECT_EQ(voxlet.duration_seconds, 61);
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces and template arguments.
    EXPECT_EQ(voxlet.reaction_counts, (std::map<std::string, double>{{"like", 2.0}, {"love", 1.5}}));
    EXPECT_FALSE(voxlet.bubble.has_value());
    ASSERT_TRUE(voxlet.content_type.has_value());
    EXPECT_EQ(*voxlet.content_type, VoxletContentType{});

    const json written = voxlet;
    EXPECT_FALSE(written.contains("bubble"));
    // The list of allowed types was not in the body, yet it is written as an empty array because
    // it is a plain member. Keys come out in alphabetical order, since json objects are sorted by
    // key.
    EXPECT_EQ(written["zone"].dump(), R"({"allowedContentTypes":[],"name":"Music","slug":"music"})");
    // The count went in as the integer 2 and comes out as 2.0, because the map holds
    // floating-point values.
    EXPECT_EQ(written["reaction_counts"].dump(), R"({"like":2.0,"love":1.5})");

    // Empty and missing counts must stay distinct: an empty object is written back as one, while
    // an erased key stays out of the output.
    body["reaction_counts"] = json::object();
    EXPECT_EQ(json(body.get<Voxlet>())["reaction_counts"], json::object());
    body.erase("reaction_counts");
    EXPECT_FALSE(json(body.get<Voxlet>()).contains("reaction_counts"));
}

// A pinned voxlet is written with the voxlet's members plus is_hidden. Reading that output as a
// plain voxlet ignores the extra key and must equal the voxlet fixture, so the two fixtures have
// to agree on the shared members.
TEST(RecordsARules, APinnedVoxletReadsBackAsTheSameVoxlet) {
    const auto pinned = fixture("PinnedVoxlet").get<PinnedVoxlet>();
    ASSERT_TRUE(pinned.is_hidden);
    const json written = pinned;
    EXPECT_TRUE(written.contains("is_hidden"));
    EXPECT_EQ(written.get<Voxlet>(), fixture("Voxlet").get<Voxlet>());

    // Starts from the populated record and clears four optionals, so a key found in the output
    // could only come from the writer putting out an unset member.
    PinnedVoxlet bare = pinned;
    bare.bubble.reset();
    bare.content_type.reset();
    bare.listen_progress.reset();
    bare.zone.reset();
    const json bareJson = bare;
    for (const char* key : {"bubble", "content_type", "listen_progress", "zone"})
        EXPECT_FALSE(bareJson.contains(key));
    const auto voxlet = bareJson.get<Voxlet>();
    EXPECT_FALSE(voxlet.bubble || voxlet.content_type || voxlet.listen_progress || voxlet.zone);

    json page = fixture("ProfilePinsResponse");
    // Without the key the flag reads as false, so a pin counts as hidden only when the body says
    // so.
    page["data"]["items"][0].erase("is_hidden");
    EXPECT_FALSE(page.get<ProfilePinsResponse>().data.items.at(0).is_hidden);
}

// The membership row must carry the playlist's members through unchanged and add one flag of its
// own.
TEST(RecordsARules, APlaylistReadAsAMembershipKeepsItsMembersAndIsNotContained) {
    const auto playlist = fixture("Playlist").get<Playlist>();
    const auto row = json(playlist).get<PlaylistMembership>();
    EXPECT_FALSE(row.contains);
    // Comparing the dumps checks number kinds as well as values, since 3 and 3.0 compare equal as
    // json but print differently.
    EXPECT_EQ(json(row).dump(), [&] {
        json expected = playlist;
        expected["contains"] = false;
        return expected.dump();
    }());
    // The list of ids is a plain member, so even an untouched request writes it as an empty array.
    EXPECT_EQ(json(ReorderPlaylistItemsRequest{}).dump(), R"({"voxlet_public_ids":[]})");
    json detail = fixture("PlaylistDetail");
    detail["owner"] = nullptr;
    detail["item_count"] = 3.9;
    EXPECT_FALSE(detail.get<PlaylistDetail>().owner.has_value());
    // The count is a whole number and loses its fraction: 3.9 reads as 3.
    EXPECT_EQ((json{{"item_count", 3.9}}.get<Playlist>().item_count), 3);
}

// Walks through nested records whose writers put them out even at their defaults, then optional
// ones that appear only once they are set.
TEST(RecordsARules, PlainNestedRecordsAreAlwaysWrittenAndOptionalOnesOnlyWhenSet) {
    // The null "current" leaves its optional unset and drops out of the output. The missing
    // "notice" is a plain record, so it is written with two blank members.
    const json avatars = json{{"current", nullptr}, {"upload_status", "open"}}.get<OwnProfileAvatars>();
    EXPECT_EQ(avatars.dump(), R"({"notice":{"decided_at":"","kind":""},"upload_status":"open"})");
    EXPECT_EQ(json(PinLimitRefusal{})["error"].dump(), R"({"message":""})");
    EXPECT_EQ(json(GroupLimitRefusal{})["error"].dump(), R"({"message":""})");
    EXPECT_EQ(json(ReportListItem{})["group"].dump(), R"({"id":0,"member_count":0})");
    EXPECT_EQ(json(GameTableEvent{})["viewer"].dump(), R"({"kind":""})");
    EXPECT_EQ(json(AudioImport{})["import"].dump(), R"({"platform":"","status":""})");

    ResolveReportRequest resolve;
    resolve.action = "dismiss";
    EXPECT_EQ(json(resolve).dump(), R"({"action":"dismiss"})");
    // Setting the optional ban adds its object to the body. Its own two unset optionals stay out,
    // which leaves the reason slug alone.
    resolve.ban = ResolveReportBan{"spam", std::nullopt, std::nullopt};
    EXPECT_EQ(json(resolve).dump(), R"({"action":"dismiss","ban":{"reason_slug":"spam"}})");

    json ban = fixture("BanDetail");
    ban.erase("report");
    // The remaining body must come back exactly, so the writer may neither add a "report" key nor
    // lose another. The size check below shows that eight keys took part in the comparison.
    EXPECT_EQ(json(ban.get<BanDetail>()), ban);
    EXPECT_EQ(ban.size(), 8u);
    EXPECT_FALSE(json(AdminUserDetail{}).contains("subscription"));
    EXPECT_EQ(json(AdminUserDetail{})["settings"], json::object());
}

TEST(RecordsARules, CommentCountsArePlainAndTheSubscriptionDataMayBeNull) {
    // Unlike the voxlet's counts, which vanish when missing, a comment's counts are written as an
    // empty object by default.
    EXPECT_EQ(json(Comment{})["reaction_counts"], json::object());
    Comment held;
    held.reaction_counts = {{"like", 3.0}};
    // The reader is called directly on an existing record because get() would build a new Comment,
    // which has no earlier counts to keep.
    from_json(json{{"public_id", "c1"}}, held);
    EXPECT_EQ(held.reaction_counts.at("like"), 3.0); // a plain member keeps what it held

    const auto audio = json{{"type", "audio"}, {"duration_seconds", 42}}.get<CommentContent>();
    EXPECT_EQ(audio.duration_seconds, 42);
    EXPECT_FALSE(audio.text.has_value());

    // The same body is read as two response types. The nullable one keeps "no data" as an unset
    // optional and omits the key when written; the other falls back to a default subscription.
    const json none = {{"data", nullptr}, {"success", true}};
    const auto nullable = none.get<CommentSubscriptionNullableSuccessResponse>();
    EXPECT_FALSE(nullable.data.has_value());
    EXPECT_EQ(json(nullable).dump(), R"({"success":true})");
    EXPECT_EQ(none.get<CommentSubscriptionSuccessResponse>().data, CommentSubscription{});
    EXPECT_TRUE(fixture("CommentSubscriptionNullableSuccessResponse")
                    .get<CommentSubscriptionNullableSuccessResponse>()
                    .data.has_value());
    EXPECT_EQ(json(CommentSubscriptionRequest{}).dump(), "{}");
}

// Whether a number is whole or floating-point depends on the member that holds it and not on how
// the body spelled it.
TEST(RecordsARules, NumbersKeepTheirKindOnTheWire) {
    // The bound arrives as the integer 5 and is held as a floating-point value, so it is written
    // as 5.0.
    const auto definition = json{{"int_min", 5}, {"value_type", "int"}}.get<SettingDefinition>();
    EXPECT_EQ(json(definition)["int_min"].dump(), "5.0");
    EXPECT_FALSE(json(definition).contains("default_value"));
    EXPECT_FALSE(json(json{{"key", "a"}, {"value", nullptr}}.get<UserSetting>()).contains("value"));
    EXPECT_EQ((json{{"size_bytes", 512}}.get<AudioFileStatus>().size_bytes), 512.0);
    // The dump is compared as text because 512 and 512.0 are equal as values. Only the printed
    // form shows which kind was written.
    EXPECT_EQ(json(json{{"size_bytes", 512}}.get<AudioFileStatus>())["size_bytes"].dump(), "512.0");
    EXPECT_EQ((json{{"expiresAt", 90.9}}.get<SignedPartUrl>().expiresAt), 90);
    EXPECT_EQ((json{{"severity", 3}}.get<ReportDetail>().severity), 3.0);

    // The blank upload id is still written: a plain text member is put out whatever it holds.
    const SignPartRequest part{"audio/abc", 3, ""};
    EXPECT_EQ(json(part).dump(), R"({"objectKey":"audio/abc","partNumber":3,"uploadId":""})");
    EXPECT_EQ(json(AudioImportRequest{true, "https://a.example/x"}).dump(),
              R"({"rights_acknowledged":true,"url":"https://a.example/x"})");

    // Text where a nested record belongs gives a default record and no failure, while text where a
    // number belongs is a type error.
    const auto summary = json{{"limits", "soon"}, {"pending_group_invitations", 2}}.get<Summary>();
    EXPECT_EQ(summary.limits, SummaryLimits{});
    EXPECT_FALSE(summary.unread_messages.has_value());
}

TEST(RecordsARules, HangoutAndRoomBodiesWriteOnlyWhatIsSet) {
    EXPECT_EQ(json(SetHandRequest{"raised", std::nullopt}).dump(), R"({"state":"raised"})");
    EXPECT_EQ(json(SetHandRequest{}).dump(), "{}");
    EXPECT_EQ(json(SetHangoutRoleRequest{}).dump(), R"({"role":"","target_profile_id":""})");
    EXPECT_EQ(json(SetMemberRoleRequest{}).dump(), R"({"role":""})");
    // The members are filled by position, with the two unset optionals first and the target last,
    // so a change to their declaration order would change what this request means.
    EXPECT_EQ(json(HangoutBanRequest{std::nullopt, std::nullopt, "p1"}).dump(),
              R"({"target_profile_id":"p1"})");
    EXPECT_EQ(json(HangoutTargetRequest{}).dump(), R"({"target_profile_id":""})");
    EXPECT_EQ(json(IssueTokenRequest{}).dump(), "{}");
    EXPECT_EQ(json(IssueTokenRequest{600}).dump(), R"({"ttl_seconds":600})");

    // An empty object sets the optional to a default record, and a null leaves it unset. The next
    // lines check both, along with responses whose plain data is missing or null.
    const auto occupied = json{{"occupancy", json::object()}}.get<HangoutInfo>();
    ASSERT_TRUE(occupied.occupancy.has_value());
    EXPECT_EQ(*occupied.occupancy, HangoutOccupancy{});
    EXPECT_FALSE(json(json{{"occupancy", nullptr}}.get<HangoutInfo>()).contains("occupancy"));
    EXPECT_EQ((json{{"success", true}}.get<GetHangoutResponse>().data), HangoutInfo{});
    EXPECT_EQ((json{{"data", nullptr}}.get<AddGroupMembersResponse>().data), AddGroupMembers{});

    // "urls" is held as it came, whatever its type, and left out only when null.
    for (const json& urls : {json("turn:a"), json::array({"turn:a", 3, "turn:b"}), json(4), json::object()}) {
        const auto server = json{{"urls", urls}}.get<IceServer>();
        EXPECT_EQ(server.urls, urls);
        EXPECT_EQ(json(server)["urls"], urls);
    }
    // Null is the one value that drops the key. An empty array is a real value and is written
    // back.
    EXPECT_FALSE(json(json{{"urls", nullptr}}.get<IceServer>()).contains("urls"));
    EXPECT_EQ(json(json{{"urls", json::array()}}.get<IceServer>())["urls"], json::array());

    // With no data in the answer, the nested record keeps its defaults, so "changed" is false even
    // though the response reports success.
    const auto change = json{{"success", true}}.get<GroupChangeResponse>();
    EXPECT_FALSE(change.data.changed);
    EXPECT_TRUE(change.success);
}

TEST(RecordsARules, RawJsonAndOptionalLimitsOfAPlan) {
    // Features are held as raw JSON, so a mixed list, text, a boolean and an empty object must
    // each come back unchanged.
    for (const json& features : {json::array({"hd", 2}), json("all"), json(false), json::object()}) {
        const auto plan = json{{"features", features}}.get<Plan>();
        EXPECT_EQ(json(plan)["features"], features);
    }
    // On a default plan the raw features are null and the import limit is unset, so both keys are
    // left out. The pin limit is plain and is written as 0.
    const json bare = Plan{};
    EXPECT_FALSE(bare.contains("features"));
    EXPECT_FALSE(bare.contains("max_url_import_duration_seconds"));
    EXPECT_EQ(bare["max_pins"], 0);

    // Text in place of the optional group still sets it, to a default record. It is then written
    // with its plain id of 0 and nothing else.
    const auto groupAsText = json{{"group", "g"}}.get<PendingAvatar>();
    ASSERT_TRUE(groupAsText.group.has_value());
    EXPECT_EQ(json(groupAsText)["group"].dump(), R"({"id":0})");
}

TEST(RecordsARules, PagesReadWhatTheyCanAndWriteTheirPlainKeys) {
    EXPECT_EQ(json(GetPublicFeedResponse{}).dump(),
              R"({"data":{"has_more":false,"items":[]},"success":false})");

    // Null and text elements hold their places as default voxlets, so three elements give three
    // items and the good one stays at index 2. The blank cursor counts as present.
    const json body = {
        {"data", {{"items", json::array({nullptr, "x", {{"public_id", "v3"}}})}, {"next_cursor", ""}}}};
    const auto page = body.get<GetPublicFeedResponse>().data;
    ASSERT_EQ(page.items.size(), 3u);
    EXPECT_EQ(page.items[0], Voxlet{});
    EXPECT_EQ(page.items[1], Voxlet{});
    EXPECT_EQ(page.items[2].public_id, "v3");
    EXPECT_EQ(page.next_cursor, std::optional<std::string>(""));
    EXPECT_FALSE(page.has_more);

    // A null list reads as empty, and the missing pagination falls back to its default record.
    const auto search = json{{"data", {{"items", nullptr}}}}.get<SearchProfilesResponse>().data;
    EXPECT_TRUE(search.items.empty());
    EXPECT_EQ(search.pagination, SearchPagination{});

    // For a response whose data is itself a list, null reads as an empty list, and a default
    // response writes an empty array and not null.
    EXPECT_TRUE((json{{"data", nullptr}}.get<ListBanReasonsResponse>().data.empty()));
    EXPECT_EQ(json(ListBanReasonsResponse{})["data"], json::array());
    EXPECT_FALSE(json(json::object().get<ListAdminUsersResponse>().data).contains("next_cursor"));
}

} // namespace
