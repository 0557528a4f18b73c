#include "sdk/request.h"
#include "sdk/test_records.h"

#include <gtest/gtest.h>

namespace sonvela::sdk {

TEST(Request, PercentEncodingKeepsOnlyUnreservedBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"a/b", "a%2Fb"},
        {"é", "%C3%A9"},
        {"+%&=?#", "%2B%25%26%3D%3F%23"},
        {std::string("\x00\xff", 2), "%00%FF"},
        {"\n", "%0A"},
    };
    for (const auto& [raw, encoded] : cases)
        EXPECT_EQ(percentEncode(raw), encoded) << raw;
}

TEST(Request, PathParametersAreEncodedOnceAtTheirFirstPlace) {
    auto r = makeRequest("GET", "/conversations/{id}/messages/{id}");
    r.setPathParam("{id}", "a/b c");
    EXPECT_EQ(r.path, "/conversations/a%2Fb%20c/messages/{id}");
    r.setPathParam("{missing}", "x");
    EXPECT_EQ(r.path, "/conversations/a%2Fb%20c/messages/{id}");
    r.setPathParam("{ID}", "x"); // case-sensitive
    EXPECT_EQ(r.path, "/conversations/a%2Fb%20c/messages/{id}");
    EXPECT_FALSE(r.refused);
}

TEST(Request, DotSegmentsAndEmptySegmentsAreRefused) {
    const struct {
        const char* path;
        const char* value;
        bool refused;
    } cases[] = {
        {"/voxlets/{id}", ".", true},           {"/voxlets/{id}", "..", true},
        {"/voxlets/{id}/comments", "..", true}, {"/voxlets/{id}/comments", "", true},
        {"/voxlets/{id}?x=1", "..", true},      {"/voxlets/{id}", "...", false},
        {"/voxlets/{id}", "../x", false}, // the slash is encoded, so this stays one segment
        {"/voxlets/v{id}", "..", false},        {"/voxlets/{id}.json", ".", false},
        {"/voxlets/{id}", "%2E%2E", false},     {"/voxlets/{id}", "abc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " <- " + c.value);
        auto r = makeRequest("DELETE", c.path);
        r.setPathParam("{id}", c.value);
        ASSERT_EQ(r.refused.has_value(), c.refused);
        if (c.refused) {
            EXPECT_EQ(r.refused->status, 0);
            EXPECT_EQ(r.refused->code, "invalid_path");
            EXPECT_FALSE(r.refused->message.empty());
        }
    }
}

TEST(Request, TargetJoinsEncodedQueryPairsInOrder) {
    auto r = makeRequest("GET", "/search/voxlets");
    EXPECT_EQ(buildUrlPath(r), "/search/voxlets");
    addQuery(r, "q", "café & co");
    addQuery(r, "page size", 20);
    addQuery(r, "explicit", false);
    addQuery(r, "cursor", "");
    addQuery(r, "skipped", std::optional<std::string>{});
    addQuery(r, "limit", std::optional<std::int64_t>{5});
    EXPECT_EQ(buildUrlPath(r),
              "/search/voxlets?q=caf%C3%A9%20%26%20co&page%20size=20&explicit=false&cursor=&limit=5");
}

TEST(Request, BodiesAreJsonModelsOrRawBytes) {
    auto r = makeRequest("POST", "/x");
    fields_test::Inner inner{"n", 2, {}};
    setBody(r, inner);
    ASSERT_TRUE(r.body);
    EXPECT_EQ(r.body->dump(), R"({"count":2,"name":"n"})");
    EXPECT_FALSE(r.rawBody);

    auto raw = makeRequest("PUT", "/photo");
    setRawBody(raw, "image/png", std::string("\x89PNG\0", 5));
    EXPECT_EQ(raw.contentType, "image/png");
    EXPECT_EQ(raw.rawBody->size(), 5u);
    EXPECT_FALSE(raw.body);
}

TEST(Request, TwoPlaceholdersFillInEitherOrderAndValuesMakeNoNewOnes) {
    auto userFirst = makeRequest("DELETE", "/bubbles/{public_id}/members/{user_id}");
    userFirst.setPathParam("{user_id}", "{public_id}");
    EXPECT_EQ(userFirst.path, "/bubbles/{public_id}/members/%7Bpublic_id%7D");
    userFirst.setPathParam("{public_id}", "b 1");

    auto bubbleFirst = makeRequest("DELETE", "/bubbles/{public_id}/members/{user_id}");
    bubbleFirst.setPathParam("{public_id}", "b 1");
    bubbleFirst.setPathParam("{user_id}", "{public_id}");

    EXPECT_EQ(userFirst.path, "/bubbles/b%201/members/%7Bpublic_id%7D");
    EXPECT_EQ(bubbleFirst.path, userFirst.path);
}

} // namespace sonvela::sdk
