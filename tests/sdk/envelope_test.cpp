#include "sdk/envelope.h"
#include "sdk/test_records.h"

#include <gtest/gtest.h>

using fields_test::Inner;
using nlohmann::json;
namespace sonvela::sdk {

TEST(Envelopes, MissingKeysReadAsEmptyPages) {
    const auto cursor = json::object().get<CursorPage<Inner>>();
    EXPECT_FALSE(cursor.has_more);
    EXPECT_TRUE(cursor.items.empty());
    EXPECT_FALSE(cursor.next_cursor);
    const auto offset = json::object().get<OffsetPage<Inner>>();
    EXPECT_EQ(offset.limit + offset.offset + offset.total, 0);
    const auto search = json::object().get<SearchPage<Inner>>();
    EXPECT_EQ(search.pagination.total_hits, 0);
}

TEST(Envelopes, PagesReadTheirMembers) {
    const auto cursor = json::parse(R"({"data":{"has_more":true,"items":[{"name":"a"},{"name":"b"}],
        "next_cursor":"c2"},"success":true})")
                            .get<Envelope<CursorPage<Inner>>>();
    EXPECT_TRUE(cursor.success);
    EXPECT_TRUE(cursor.data.has_more);
    ASSERT_EQ(cursor.data.items.size(), 2u);
    EXPECT_EQ(cursor.data.items[1].name, "b");
    EXPECT_EQ(cursor.data.next_cursor, "c2");

    const auto offset =
        json::parse(R"({"items":[{"count":1}],"limit":20,"offset":40,"total":41})").get<OffsetPage<Inner>>();
    EXPECT_EQ(offset.items.size(), 1u);
    EXPECT_EQ(offset.limit, 20);
    EXPECT_EQ(offset.offset, 40);
    EXPECT_EQ(offset.total, 41);

    const auto search = json::parse(R"({"items":[],"pagination":{"limit":10,"offset":0,"total_hits":99}})")
                            .get<SearchPage<Inner>>();
    EXPECT_EQ(search.pagination.limit, 10);
    EXPECT_EQ(search.pagination.total_hits, 99);
}

TEST(Envelopes, DataThatIsNotAnObjectReadsAnEmptyPayload) {
    for (const char* data : {R"("text")", "5", "[1,2]", "null"}) {
        SCOPED_TRACE(data);
        const auto env = json::parse(std::string(R"({"success":true,"data":)") + data + "}")
                             .get<Envelope<CursorPage<Inner>>>();
        EXPECT_TRUE(env.data.items.empty());
        EXPECT_TRUE(env.success);
    }
}

TEST(Envelopes, OptionalAndVectorPayloads) {
    EXPECT_FALSE(json::parse(R"({"data":null,"success":true})").get<Envelope<std::optional<Inner>>>().data);
    EXPECT_EQ(json::parse(R"({"data":{"name":"s"}})").get<Envelope<std::optional<Inner>>>().data,
              (Inner{"s", 0, {}}));
    EXPECT_EQ(json::parse(R"({"data":[{"name":"a"},{"name":"b"}]})")
                  .get<Envelope<std::vector<Inner>>>()
                  .data.size(),
              2u);
}

TEST(Envelopes, FailuresDeepInAPageNameOnlyTheInnerKey) {
    const auto message = [](const char* text) -> std::string {
        try {
            json::parse(text).get<Envelope<CursorPage<Inner>>>();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    };
    EXPECT_EQ(message(R"({"data":{"items":{}}})"),
              "items: [json.exception.type_error.302] type must be array, but is object");
    EXPECT_EQ(message(R"({"data":{"items":[{},{},{"name":7}]}})"),
              "name: [json.exception.type_error.302] type must be string, but is number");
    EXPECT_EQ(message(R"({"data":{"has_more":"yes"}})"),
              "has_more: [json.exception.type_error.302] type must be boolean, but is string");
    EXPECT_EQ(message(R"({"data":{},"Success":"x"})"), "(no error)");
}

TEST(Envelopes, WritersListKeysInOrder) {
    CursorPage<Inner> page;
    page.items = {Inner{"a", 1, {}}};
    EXPECT_EQ(json(Envelope<CursorPage<Inner>>{page, true}).dump(),
              R"({"data":{"has_more":false,"items":[{"count":1,"name":"a"}]},"success":true})");
    SearchPage<Inner> search;
    EXPECT_EQ(json(search).dump(), R"({"items":[],"pagination":{"limit":0,"offset":0,"total_hits":0}})");
}

} // namespace sonvela::sdk
