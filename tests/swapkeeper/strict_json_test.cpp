/*
 * Checks that the strict parser accepts what the JSON library accepts, apart from duplicate keys
 * and nesting beyond a given depth. Every refusal must carry the invalidArgument kind. Value types
 * aren't judged during parsing; jsonTypeName gives readers a name for their own errors.
 */
#include "swapkeeper/strict_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace swapkeeper {
namespace {

struct JsonCase {
    const char* text;
    int depth;
    const char* error; // nullptr: accepted; "" : any library syntax error
};

TEST(StrictJson, AcceptsAndRefusesAsTheRulesSay) {
    const JsonCase cases[] = {
        {R"({"a":{"b":{"c":{"d":1}}}})", 4, nullptr},
        {R"({"a":{"b":{"c":{"d":{}}}}})", 4, "nested deeper than 4 levels"},
        {"[[[[1]]]]", 4, nullptr},
        {"[[[[[1]]]]]", 4, "nested deeper than 4 levels"},
        {R"([{"a":[{"b":[]}]}])", 4, "nested deeper than 4 levels"},
        {R"({"a":1,"a":1})", 8, "duplicate key \"a\""},
        {R"({"x":{"k":1},"y":{"k":2}})", 8, nullptr},
        {R"({"a":{"a":1},"a":2})", 8, "duplicate key \"a\""},
        {R"({"ab":1,"\u0061b":2})", 8, "duplicate key \"ab\""},
        {R"([{"a":1,"b":2},{"a":1,"b":2}])", 8, nullptr},
        {"42", 0, nullptr},
        {R"("text")", 0, nullptr},
        {"{} {}", 8, ""},
        {"{}x", 8, ""},
        {R"({"a":1,})", 8, ""},
        {"// c\n{}", 8, ""},
        {"/* c */ {}", 8, ""},
        {"", 8, ""},
        {"\"\xff\"", 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parseStrictJson(c.text, c.depth);
        if (!c.error) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            // Comparing with the plain library parse shows that the added checks don't alter the
            // value.
            EXPECT_EQ(*result, nlohmann::json::parse(c.text));
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, ErrorKind::invalidArgument);
        // An empty expectation marks a library error, whose wording isn't fixed, so any non-empty
        // message will do.
        if (*c.error)
            EXPECT_EQ(result.error().message, c.error);
        else
            EXPECT_FALSE(result.error().message.empty());
    }
}

TEST(StrictJson, WrongTypesAreLeftToTheReadersAndNamedByType) {
    const auto value = parseStrictJson(R"([null,{},[],"s",true,1,-1,1.5])", 4);
    ASSERT_TRUE(value.ok());
    // The library stores 1, -1 and 1.5 as three different number types, which must share one name.
    const char* names[] = {"null", "object", "array", "string", "boolean", "number", "number", "number"};
    for (std::size_t i = 0; i < value->size(); ++i)
        EXPECT_STREQ(jsonTypeName((*value)[i]), names[i]);
}

} // namespace
} // namespace swapkeeper
