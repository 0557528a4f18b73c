// Moderation, error and empty records: the empty answer that takes any value, the differently typed report
// ids, raw metadata, and optional deletion details.

#include "sdk/models/empty_data.h"
#include "sdk/models/error_response.h"
#include "sdk/models/game.h"
#include "sdk/models/moderation.h"
#include "sdk/models/moderation_reason.h"

#include "sdk/model_fields.h"

#include "read_failure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using sonvela::test::readFailure;

using namespace sonvela::sdk::models;
using nlohmann::json;

TEST(ModerationRecords, EmptyDataTakesAnyValueAndWritesAnEmptyObject) {
    const auto answer = json::parse(R"({"data": "ignored", "success": true})").get<EmptyDataResponse>();
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(json(answer).dump(), R"({"data":{},"success":true})");
    EXPECT_EQ(json(EmptyData{}).dump(), "{}");
}

TEST(ModerationRecords, ReportIdsKeepTheirOwnTypes) {
    CreateBanRequest ban;
    ban.reason_slug = "spam";
    ban.user_id = "p-9";
    EXPECT_EQ(json(ban).dump(), R"({"reason_slug":"spam","user_id":"p-9"})");
    ban.report_id = 77;
    EXPECT_EQ(json(ban).at("report_id"), 77);
    EXPECT_TRUE(json(ban).at("report_id").is_number_integer());

    EXPECT_EQ(readFailure<CreateBanRequest>(json::parse(R"({"report_id": "77"})")),
              "report_id: [json.exception.type_error.302] type must be number, but is string");
    EXPECT_EQ(readFailure<ModerationAction>(json::parse(R"({"report_id": 77})")),
              "report_id: [json.exception.type_error.302] type must be string, but is number");
    EXPECT_EQ(readFailure<ReportNote>(json::parse(R"({"report_id": 77})")),
              "report_id: [json.exception.type_error.302] type must be string, but is number");
}

TEST(ModerationRecords, MetadataAndDeletionInfo) {
    const auto action =
        json::parse(R"({"metadata": {"n": null, "list": [1, {"a": 2}]}})").get<ModerationAction>();
    EXPECT_TRUE(action.metadata.at("n").is_null());
    EXPECT_EQ(json(action).at("metadata").dump(), R"({"list":[1,{"a":2}],"n":null})");
    EXPECT_EQ(readFailure<ModerationAction>(json::parse(R"({"metadata": []})")),
              "metadata: [json.exception.type_error.302] type must be object, but is array");
    EXPECT_EQ(readFailure<ListModerationActionsResponse>(json::parse(R"({"data": {}})")),
              "data: [json.exception.type_error.302] type must be array, but is object");

    EXPECT_FALSE(json::parse(R"({"deletion_info": null})").get<ModeratedComment>().deletion_info);
    EXPECT_FALSE(json(ModeratedComment{}).contains("deletion_info"));
    const auto deleted = json::parse(R"({"deletion_info": {}})").get<ModeratedComment>();
    ASSERT_TRUE(deleted.deletion_info);
    EXPECT_EQ(*deleted.deletion_info, ModeratedCommentDeletionInfo{});
}

TEST(ModerationRecords, ConstraintsReasonAndErrorBody) {
    const auto constraints = json::parse(R"({"zone": "hand"})").get<GameActionConstraints>();
    EXPECT_FALSE(constraints.min || constraints.max);
    EXPECT_EQ(json(constraints).dump(), R"({"zone":"hand"})");

    // The report records name the same record by its other name.
    const ReportReasonSummary reason = json::parse(R"({"id": "3", "label": "Spam"})").get<ModerationReason>();
    EXPECT_EQ(json(reason).dump(), R"({"id":"3","label":"Spam"})");

    const auto error =
        json::parse(R"({"error": {"code": "VALIDATION_ERROR", "message": "Bad"}})").get<ErrorResponse>();
    EXPECT_EQ(error.error.code, "VALIDATION_ERROR");
    EXPECT_EQ(error.error.message, "Bad");
    EXPECT_FALSE(json(ErrorInfo{}).contains("code"));
}

} // namespace
