#include "sdk/test_records.h"

#include <gtest/gtest.h>

using fields_test::Everything;
using fields_test::Inner;
using nlohmann::json;

TEST(ModelWriters, DefaultRecordWritesPlainMembersAndLeavesOutEmptyOptionals) {
    EXPECT_EQ(json(Everything{}).dump(),
              R"({"flag":false,"inner":{"count":0,"name":""},"number":0,"numbers":[],"real":0.0,)"
              R"("records":[],"settings":{},"text":"","texts":[],"zones":{}})");
}

TEST(ModelWriters, SetMembersAreWrittenByKindWithKeysInByteOrder) {
    Everything e;
    e.text = "é";
    e.opt_text = "";
    e.number = -12;
    e.opt_number = 12;
    e.real = 12;
    e.opt_real = 0.5;
    e.opt_flag = false;
    e.raw = json::array();
    e.opt_inner = Inner{};
    e.records = {Inner{"b", 2, "x"}, Inner{"a", 1, {}}};
    e.texts = {"c", "a"};
    e.numbers = {3, -1};
    e.opt_texts = std::vector<std::string>{};
    e.counts = std::map<std::string, double>{{"love", 1.5}, {"like", 3}};
    e.settings = {{"b", nullptr}, {"a", {{"z", 1}, {"y", 2}}}};
    e.zones = {{"z", Inner{"zone", 0, {}}}};
    e.links = std::map<std::string, std::string>{};
    EXPECT_EQ(json(e).dump(),
              R"({"counts":{"like":3.0,"love":1.5},"flag":false,"inner":{"count":0,"name":""},"links":{},)"
              R"("number":-12,"numbers":[3,-1],"opt_flag":false,"opt_inner":{"count":0,"name":""},)"
              R"("opt_number":12,"opt_real":0.5,"opt_text":"","opt_texts":[],"raw":[],"real":12.0,)"
              R"("records":[{"count":2,"name":"b","note":"x"},{"count":1,"name":"a"}],)"
              R"("settings":{"a":{"y":2,"z":1},"b":null},"text":"é","texts":["c","a"],)"
              R"("zones":{"z":{"count":0,"name":"zone"}}})");
}

TEST(ModelWriters, RawMemberIsLeftOutOnlyWhenNull) {
    const struct {
        json raw;
        const char* written;
    } cases[] = {{json(), nullptr},
                 {json(false), "false"},
                 {json(0), "0"},
                 {json(""), "\"\""},
                 {json::array(), "[]"},
                 {json::object(), "{}"},
                 {json({{"a", nullptr}}), "{\"a\":null}"}};
    for (const auto& c : cases) {
        Everything e;
        e.raw = c.raw;
        const json out = e;
        SCOPED_TRACE(out.dump());
        if (c.written == nullptr)
            EXPECT_FALSE(out.contains("raw"));
        else
            EXPECT_EQ(out.at("raw").dump(), c.written);
    }
}

TEST(ModelWriters, WritingClearsTheTargetFirstAndRoundTrips) {
    Everything e;
    e.text = "t";
    e.opt_number = 4;
    e.records = {Inner{"a", 1, "n"}};
    e.counts = std::map<std::string, double>{{"x", 2}};
    json target = {{"stale", true}, {"text", 5}};
    to_json(target, e);
    const std::string first = target.dump();
    to_json(target, e);
    EXPECT_EQ(target.dump(), first);
    EXPECT_FALSE(target.contains("stale"));
    EXPECT_EQ(target.get<Everything>(), e);
}

TEST(ModelWriters, WriteFieldIntoANonObjectIsTheLibraryTypeError) {
    json target = json::array();
    EXPECT_THROW(sonvela::sdk::writeField(target, "k", std::string("v")), json::type_error);
    json null;
    sonvela::sdk::writeField(null, "k", std::int64_t{1});
    EXPECT_EQ(null.dump(), R"({"k":1})");
}
