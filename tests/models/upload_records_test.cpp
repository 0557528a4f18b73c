// Upload, plan and create-body records: the bodies the uploader and the forms write, with their camelCase
// keys and floating-point durations, and what the answers read as when parts are missing.

#include "sdk/models/comment_response.h"
#include "sdk/models/create_requests.h"
#include "sdk/models/delete_records.h"
#include "sdk/models/subscription.h"
#include "sdk/models/upload.h"

#include "sdk/model_fields.h"

#include "read_failure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using sonvela::test::readFailure;

using namespace sonvela::sdk::models;
using nlohmann::json;

TEST(UploadRecords, CreateAndCompleteBodiesCarryOnlyWhatTheUploadHas) {
    // The members are filled by position, and the two nullopt values stand for optionals this
    // upload lacks. Neither may show up in the body.
    CreateUploadRequest chosen{1234, std::nullopt, "talk.ogg", "audio/ogg", std::nullopt};
    EXPECT_EQ(json(chosen).dump(), R"({"bytes":1234,"filename":"talk.ogg","mime":"audio/ogg"})");
    // The value is assigned as a whole number but held as floating-point, so it is written as
    // 12.0, while the byte count stays a plain integer.
    chosen.duration_sec = 12;
    EXPECT_EQ(json(chosen).dump(),
              R"({"bytes":1234,"duration_sec":12.0,"filename":"talk.ogg","mime":"audio/ogg"})");

    // A single upload sets neither parts nor an upload id, and the body must not mention them.
    CompleteUploadRequest single;
    single.audioFileId = "af-1";
    single.bytes = 1234;
    single.mime = "audio/ogg";
    single.objectKey = "up/af-1";
    EXPECT_EQ(json(single).dump(),
              R"({"audioFileId":"af-1","bytes":1234,"mime":"audio/ogg","objectKey":"up/af-1"})");

    CompleteUploadRequest multipart = single;
    // Each part is its tag followed by its number. The numbers start at 1, so the element at index
    // 0 carries part number 1, and the loop below checks that the order is kept.
    multipart.parts = std::vector<UploadedPart>{{"e1", 1}, {"e2", 2}, {"e3", 3}};
    multipart.uploadId = "mp-1";
    const json written = multipart;
    ASSERT_EQ(written.at("parts").size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(written.at("parts")[i].at("partNumber"), i + 1);
    EXPECT_EQ(written.at("uploadId"), "mp-1");
    // The checksum was never set, so it has no key, even in the fuller multipart body.
    EXPECT_FALSE(written.contains("sha256"));
}

TEST(UploadRecords, UploadPlanReadsNumbersAndLeavesOutWhatIsAbsent) {
    // The data is copied out of the temporary response, so it stays valid after this statement
    // ends.
    const auto single =
        json::parse(
            R"({"data": {"audioFileId": "af-2", "strategy": "single", "putUrl": "https://up.example/x"}})")
            .get<CreateUploadResponse>()
            .data;
    // A single upload has no part size or upload id. Both must stay unset when read and absent
    // when written, and not turn into 0 or blank text.
    EXPECT_FALSE(single.partSize || single.uploadId);
    const json back = single;
    EXPECT_FALSE(back.contains("partSize") || back.contains("uploadId"));

    // A whole number spelled with a decimal point is accepted. In the next line the fraction is
    // cut off, so 5242880.9 reads as 5242880.
    EXPECT_EQ(*json::parse(R"({"partSize": 8388608.0})").get<CreateUpload>().partSize, 8388608);
    EXPECT_EQ(*json::parse(R"({"partSize": 5242880.9})").get<CreateUpload>().partSize, 5242880);
    // The bad member sits inside "data", but the message begins with the innermost key and the
    // outer one isn't named.
    EXPECT_EQ(readFailure<CreateUploadResponse>(json::parse(R"({"data": {"partSize": "8"}})")),
              "partSize: [json.exception.type_error.302] type must be number, but is string");
    EXPECT_EQ(readFailure<CompleteUploadRequest>(json::parse(R"({"parts": {}})")),
              "parts: [json.exception.type_error.302] type must be array, but is object");

    // The 7 isn't an object, so it becomes a default part and holds its place. The optional is
    // asserted before it is dereferenced.
    const auto parts =
        json::parse(R"({"parts": [7, {"etag": "e", "partNumber": 2}]})").get<CompleteUploadRequest>().parts;
    ASSERT_TRUE(parts);
    EXPECT_EQ((*parts)[0], UploadedPart{});
}

TEST(UploadRecords, PlanWithoutDataHasNoLinkImports) {
    // A null payload is not a failure: the plan falls back to its defaults, and its daily
    // allowance of link imports is therefore 0.
    const auto plan = json::parse(R"({"data": null, "success": true})").get<MySubscriptionResponse>();
    EXPECT_EQ(plan.data, MySubscription{});
    EXPECT_EQ(plan.data.url_imports_per_day, 0);
    // Null limits stay unset and don't become 0, so "no limit given" remains distinct from a limit
    // of zero.
    const auto limits =
        json::parse(R"({"max_url_import_duration_seconds": null, "expires_at": null})").get<MySubscription>();
    EXPECT_FALSE(limits.max_url_import_duration_seconds || limits.expires_at);
}

TEST(CreateRecords, BodiesAsTheirFormsFillThem) {
    CreateVoxletRequest toBubble;
    toBubble.audio_file_id = "af-1";
    toBubble.bubble_id = "bb-1";
    // Both flags are set to false and must still appear in the body below.
    toBubble.is_ai = false;
    toBubble.is_explicit = false;
    toBubble.status = "published";
    toBubble.title = "Morning";
    // Two adjacent raw strings join into one expected text. The keys are in alphabetical order
    // whatever order the members were set in.
    EXPECT_EQ(json(toBubble).dump(),
              R"({"audio_file_id":"af-1","bubble_id":"bb-1","is_ai":false,"is_explicit":false,)"
              R"("status":"published","title":"Morning"})");

    // A voice reply has audio and a parent but no text, and the unset text must not be sent as a
    // blank.
    CreateCommentRequest voiceReply;
    voiceReply.audio_file_id = "af-3";
    voiceReply.parent_comment_id = "cm-1";
    EXPECT_EQ(json(voiceReply).dump(), R"({"audio_file_id":"af-3","parent_comment_id":"cm-1"})");

    CreatePlaylistRequest fromPrompt;
    fromPrompt.name = "Later";
    EXPECT_EQ(json(fromPrompt).dump(), R"({"name":"Later"})");

    CreateReportRequest report;
    // Negative ids must pass through with their sign. The target id is text even when it looks
    // like a number, so it is written in quotes.
    report.reason_id = -4;
    report.target_id = "31";
    report.target_type = "message";
    EXPECT_EQ(json(report).dump(), R"({"reason_id":-4,"target_id":"31","target_type":"message"})");

    CreateHangoutRequest hangout;
    hangout.title = "Open mic";
    hangout.visibility = "public";
    EXPECT_EQ(json(hangout).dump(), R"({"title":"Open mic","visibility":"public"})");

    CreateBubbleRequest bubble;
    bubble.name = "Readers";
    bubble.visibility = "approval";
    bubble.description = "Books";
    EXPECT_EQ(json(bubble).dump(), R"({"description":"Books","name":"Readers","visibility":"approval"})");

    // The pin is held as text, which keeps its leading zero. As a number, 012345 would lose it.
    EXPECT_EQ(json(DeleteAccountRequest{"012345"}).dump(), R"({"pin":"012345"})");
}

TEST(CreateRecords, DeleteAndCommentAnswersReadWhatTheyCan) {
    // With no data the nested flag stays false, although the response itself reports success.
    // Callers see two separate answers.
    const auto deleted = json::parse(R"({"success": true})").get<DeletedResponse>();
    EXPECT_FALSE(deleted.data.deleted);
    EXPECT_TRUE(deleted.success);
    // Text in place of the whole record gives a default record, while a wrong type for a member
    // inside it, as in the next check, is a failure.
    EXPECT_EQ(json::parse(R"({"data": "gone"})").get<DeletedResponse>().data, Deleted{});
    EXPECT_EQ(readFailure<DeletedResponse>(json::parse(R"({"data": {"deleted": "yes"}})")),
              "deleted: [json.exception.type_error.302] type must be boolean, but is string");

    EXPECT_FALSE(json::object().get<CommentSuccessResponse>().success);
    EXPECT_EQ(json(DeleteResultResponse{}).dump(), R"({"data":{"deleted_at":""},"success":false})");
    // The second element is a number, and the failure is reported under the key of the list that
    // holds it.
    EXPECT_EQ(readFailure<CreateReportRequest>(json::parse(R"({"evidence_urls": ["https://x", 3]})")),
              "evidence_urls: [json.exception.type_error.302] type must be string, but is number");
}

} // namespace
