/*
 * Checks jsonDepthWithin, which says whether a text nests arrays and objects no deeper than a
 * limit. A table gives fixed answers, including for text that isn't valid JSON, and a second test
 * takes the depth nlohmann's parser reports and demands the same count.
 */
#include "core/json_depth.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace sonvela {
namespace {

std::string nestedArrays(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

// The deepest level the JSON parser itself reaches, for text it accepts.
std::size_t parserDepth(const std::string& text) {
    std::size_t deepest = 0;
    const auto seen = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        // The parser reports the depth around a container, 0 for the outermost, hence the added 1:
        // "[[]]" reports 0 and 1 and gives 2. A bare number starts no container and stays at 0.
        if (event == nlohmann::json::parse_event_t::object_start ||
            event == nlohmann::json::parse_event_t::array_start)
            deepest = std::max(deepest, std::size_t(depth) + 1);
        // Returning false would make the parser discard the value.
        return true;
    };
    const auto parsed = nlohmann::json::parse(text, seen, false);
    EXPECT_FALSE(parsed.is_discarded());
    return deepest;
}

TEST(JsonDepth, CountsArraysAndObjectsButNothingInsideStrings) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool within;
    };
    // In {"a":[{"b":{}}]} four brackets are open at once, so limit 4 passes and 3 fails. Siblings
    // don't add up: [[], [], [[]]] is 3 deep, not 5. After the stray closers in "]]]][[" the count
    // starts from 0 and reaches 2, over the limit of 1.
    const Case cases[] = {
        {"", 0, true},
        {"42", 0, true},
        {"[]", 0, false},
        {"[]", 1, true},
        {R"({"a":[{"b":{}}]})", 4, true},
        {R"({"a":[{"b":{}}]})", 3, false},
        {R"([[], [], [[]]])", 2, false},
        {R"([[], [], [[]]])", 3, true},
        {R"(["[[[[{{{{"])", 1, true},
        {R"(["\"[[[["])", 1, true},    // an escaped quote doesn't end the string
        {R"(["\\", [[]]])", 2, false}, // an escaped backslash does let the quote end it
        {"]]]][[", 1, false},          // stray closers never make room below zero
        {nestedArrays(kJsonDepthLimit), kJsonDepthLimit, true},
        {nestedArrays(kJsonDepthLimit + 1), kJsonDepthLimit, false},
        {nestedArrays(60000, '{', '}'), kJsonDepthLimit, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonDepthWithin(c.text, c.limit), c.within) << c.text.substr(0, 40) << " limit " << c.limit;
}

TEST(JsonDepth, AgreesWithTheParserOnTextItAccepts) {
    const std::string texts[] = {
        R"({"k":"}}]]{{[[","v":[[1,{"w":"\"\\"}]]})",
        R"([{"\u005b":["\\\"",[{}]]}])",
        R"(  [ [ [ "x\\" , [ ] ] ] ]  )",
    };
    for (const auto& text : texts) {
        ASSERT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
        // Trying this depth and one less pins the exact count; the first text, for one, is 4 deep,
        // so 4 must pass and 3 fail. Each text holds a container, so the depth is at least 1 and
        // the subtraction can't wrap.
        const std::size_t depth = parserDepth(text);
        EXPECT_TRUE(jsonDepthWithin(text, depth)) << text;
        EXPECT_FALSE(jsonDepthWithin(text, depth - 1)) << text;
    }
}

} // namespace
} // namespace sonvela
