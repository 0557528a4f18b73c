#include "sdk/test_records.h"

#include <gtest/gtest.h>

#include <limits>

using fields_test::Everything;
using fields_test::Inner;
using nlohmann::json;
using sonvela::sdk::ParseError;

namespace {

Everything filled() {
    Everything e;
    e.text = "old";
    e.opt_text = "old";
    e.number = 7;
    e.opt_number = 7;
    e.real = 1.5;
    e.opt_real = 1.5;
    e.flag = true;
    e.opt_flag = true;
    e.raw = json{{"kept", 1}};
    e.inner = Inner{"old", 1, "n"};
    e.opt_inner = Inner{"old", 1, "n"};
    e.records = {Inner{"a", 1, {}}, Inner{"b", 2, {}}};
    e.texts = {"a", "b"};
    e.numbers = {1, 2};
    e.opt_texts = std::vector<std::string>{"a"};
    e.counts = std::map<std::string, double>{{"like", 1.0}};
    e.settings = {{"k", json(1)}};
    e.zones = {{"z", Inner{"zone", 3, {}}}};
    e.links = std::map<std::string, std::string>{{"home", "h"}};
    return e;
}

std::string parseMessage(const json& value) {
    Everything e;
    try {
        value.get_to(e);
    } catch (const std::exception& ex) {
        return ex.what();
    }
    return "(no error)";
}

} // namespace

TEST(ModelReaders, MissingAndNullKeepPlainMembersAndEmptyOptionals) {
    json allNull = json::object();
    for (const char* key :
         {"text", "opt_text", "number", "opt_number", "real", "opt_real", "flag", "opt_flag", "raw", "inner",
          "opt_inner", "records", "texts", "numbers", "opt_texts", "counts", "settings", "zones", "links"})
        allNull[key] = nullptr;
    for (const json& source : {json::object(), allNull}) {
        SCOPED_TRACE(source.dump());
        Everything e = filled();
        source.get_to(e);
        Everything expected = filled();
        expected.opt_text.reset();
        expected.opt_number.reset();
        expected.opt_real.reset();
        expected.opt_flag.reset();
        expected.opt_inner.reset();
        expected.opt_texts.reset();
        expected.counts.reset();
        expected.links.reset();
        EXPECT_EQ(e, expected);
    }
}

TEST(ModelReaders, ValuesThatAreNotObjectsReadNothingAndNeverFail) {
    for (const json& source : {json::array({1}), json("text"), json(5), json(true), json()}) {
        SCOPED_TRACE(source.dump());
        Everything e = filled();
        EXPECT_NO_THROW(source.get_to(e));
        // Every key counts as missing: plain members stay, optional ones are emptied.
        Everything expected = filled();
        json::object().get_to(expected);
        EXPECT_EQ(e, expected);
        EXPECT_EQ(source.get<Everything>(), Everything{});
    }
}

TEST(ModelReaders, KeysMatchExactlyAndUndeclaredKeysAreIgnored) {
    const auto e = json{{"Text", "x"}, {"TEXT", "y"}, {"text ", "z"}, {"unknown", {1, 2}}, {"number", 3}}
                       .get<Everything>();
    EXPECT_EQ(e.text, "");
    EXPECT_EQ(e.number, 3);
}

TEST(ModelReaders, WrongTypeNamesTheInnermostKeyAndTheLibraryText) {
    const std::string p = "[json.exception.type_error.302] type must be ";
    const struct {
        json source;
        std::string message;
    } cases[] = {
        {{{"text", 5}}, "text: " + p + "string, but is number"},
        {{{"text", true}}, "text: " + p + "string, but is boolean"},
        {{{"opt_text", json::array()}}, "opt_text: " + p + "string, but is array"},
        {{{"number", "20"}}, "number: " + p + "number, but is string"},
        {{{"number", true}}, "number: " + p + "number, but is boolean"},
        {{{"opt_number", json::object()}}, "opt_number: " + p + "number, but is object"},
        {{{"real", "1.5"}}, "real: " + p + "number, but is string"},
        {{{"opt_real", false}}, "opt_real: " + p + "number, but is boolean"},
        {{{"flag", 1}}, "flag: " + p + "boolean, but is number"},
        {{{"flag", "true"}}, "flag: " + p + "boolean, but is string"},
        {{{"opt_flag", 0.0}}, "opt_flag: " + p + "boolean, but is number"},
        {{{"records", json::object()}}, "records: " + p + "array, but is object"},
        {{{"texts", "a"}}, "texts: " + p + "array, but is string"},
        {{{"texts", {"a", 1}}}, "texts: " + p + "string, but is number"},
        {{{"texts", {"a", nullptr}}}, "texts: " + p + "string, but is null"},
        {{{"numbers", {1, "2"}}}, "numbers: " + p + "number, but is string"},
        {{{"numbers", {true}}}, "numbers: " + p + "number, but is boolean"},
        {{{"opt_texts", 3}}, "opt_texts: " + p + "array, but is number"},
        {{{"counts", {{"like", "2"}}}}, "counts: " + p + "number, but is string"},
        {{{"counts", {{"like", true}}}}, "counts: " + p + "number, but is boolean"},
        {{{"counts", json::array()}}, "counts: " + p + "object, but is array"},
        {{{"settings", "x"}}, "settings: " + p + "object, but is string"},
        {{{"zones", json::array()}}, "zones: " + p + "object, but is array"},
        {{{"zones", {{"z", {{"name", 1}}}}}}, "name: " + p + "string, but is number"},
        {{{"links", {{"a", 1}}}}, "links: " + p + "string, but is number"},
        {{{"inner", {{"name", 5}}}}, "name: " + p + "string, but is number"},
        {{{"opt_inner", {{"count", "x"}}}}, "count: " + p + "number, but is string"},
        {{{"records", {json::object(), json::object(), {{"note", 1}}}}},
         "note: " + p + "string, but is number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.dump());
        EXPECT_EQ(parseMessage(c.source), c.message);
    }
}

TEST(ModelReaders, FailureIsAParseErrorAndLeavesTheFailingMemberAsItWas) {
    Everything e = filled();
    const json source = {{"text", "new"}, {"records", {json::object(), {{"count", "bad"}}}}, {"zones", 1}};
    try {
        source.get_to(e);
        FAIL() << "no error";
    } catch (const ParseError& error) {
        const std::runtime_error& base = error;
        EXPECT_STREQ(base.what(),
                     "count: [json.exception.type_error.302] type must be number, but is string");
    }
    EXPECT_EQ(e.records, filled().records);

    Everything o = filled();
    EXPECT_THROW(json({{"opt_inner", {{"name", 1}}}}).get_to(o), std::exception);
    EXPECT_EQ(o.opt_inner, filled().opt_inner);
    EXPECT_THROW(json({{"counts", {{"a", 1}, {"b", "x"}}}}).get_to(o), std::exception);
    EXPECT_EQ(o.counts, filled().counts);
}

TEST(ModelReaders, IntegersAcceptEveryNumberKindAndTruncateFloats) {
    const struct {
        json value;
        std::int64_t expected;
    } cases[] = {
        {json(20), 20},
        {json(-20), -20},
        {json(20.7), 20},
        {json(-3.9), -3},
        {json(0.0), 0},
        {json(std::numeric_limits<std::uint64_t>::max()), -1},
        {json(std::uint64_t{1} << 63), std::numeric_limits<std::int64_t>::min()},
        {json::parse("18446744073709551615"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(json({{"number", c.value}}).get<Everything>().number, c.expected);
        EXPECT_EQ(json({{"opt_number", c.value}}).get<Everything>().opt_number, c.expected);
    }
    // Outside the integer range: some value, never a crash or a failure.
    for (const json& huge : {json(1e300), json(-1e300)})
        EXPECT_NO_THROW(json({{"number", huge}}).get<Everything>());
}

TEST(ModelReaders, DoublesAcceptIntegersAsWellAsFractions) {
    for (const auto& [value, expected] : std::vector<std::pair<json, double>>{
             {json(3), 3.0}, {json(3.0), 3.0}, {json(std::uint64_t{5}), 5.0}, {json(-0.25), -0.25}}) {
        EXPECT_EQ(json({{"real", value}}).get<Everything>().real, expected);
        EXPECT_EQ(json({{"opt_real", value}}).get<Everything>().opt_real, expected);
    }
    const auto counts = json::parse(R"({"counts":{"like":2,"love":1.5}})").get<Everything>().counts;
    ASSERT_TRUE(counts);
    EXPECT_EQ(*counts, (std::map<std::string, double>{{"like", 2.0}, {"love", 1.5}}));
}

TEST(ModelReaders, ContainersAreReplacedWholeAndKeepArrayOrder) {
    Everything e = filled();
    json::parse(R"({"texts":["c","a","b"],"numbers":[],"records":[{"name":"x"}],
                    "settings":{"n":null,"o":{"a":[1]}},"zones":{},"links":{"":"empty key"}})")
        .get_to(e);
    EXPECT_EQ(e.texts, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_TRUE(e.numbers.empty());
    EXPECT_EQ(e.records, (std::vector<Inner>{Inner{"x", 0, {}}}));
    EXPECT_EQ(e.settings, (std::map<std::string, json>{{"n", nullptr}, {"o", {{"a", {1}}}}}));
    EXPECT_TRUE(e.zones.empty());
    EXPECT_EQ(e.links, (std::map<std::string, std::string>{{"", "empty key"}}));
}

TEST(ModelReaders, RecordArrayElementsThatAreNotObjectsBecomeDefaultRecords) {
    const auto e = json::parse(R"({"records":[{"name":"a"},null,"s",5,[1],{"name":"c"}]})").get<Everything>();
    ASSERT_EQ(e.records.size(), 6u);
    EXPECT_EQ(e.records[0].name, "a");
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(e.records[i], Inner{});
    EXPECT_EQ(e.records[5].name, "c");
}

TEST(ModelReaders, PlainRecordReadsInPlaceOptionalRecordReadsFresh) {
    Everything e = filled();
    json::parse(R"({"inner":{"count":9},"opt_inner":{"count":9}})").get_to(e);
    EXPECT_EQ(e.inner, (Inner{"old", 9, {}})); // "note" is missing, so the optional is emptied
    EXPECT_EQ(e.opt_inner, (Inner{"", 9, {}}));

    Everything s = filled();
    json::parse(R"({"inner":"text","opt_inner":[1]})").get_to(s);
    EXPECT_EQ(s.inner, (Inner{"old", 1, {}}));
    EXPECT_EQ(s.opt_inner, Inner{}); // set, with initial values
}

TEST(ModelReaders, RawMembersCopyAnyValue) {
    for (const json& value :
         {json::object({{"a", 1}}), json::array({1, "x"}), json("s"), json(2.5), json(false)})
        EXPECT_EQ(json({{"raw", value}}).get<Everything>().raw, value);
    EXPECT_TRUE(json({{"raw", nullptr}}).get<Everything>().raw.is_null());
}
