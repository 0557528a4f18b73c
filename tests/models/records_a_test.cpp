// Every record of the core, feed, hangout and administration model, read from a populated fixture,
// written, and read back; and the keys each writer emits for a default record. Misspelt keys are the
// fault these catch: a key read under one spelling and written under another breaks the round trip, and
// a plain key missing from a default record's output breaks the key table.

#include "records_a_list.inc"
#include "support/test_paths.h"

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

struct RecordCase {
    std::string name;
    /// Reads the fixture, writes it, reads that back; returns a description of any difference.
    std::function<std::string(const json& fixture, bool exact)> roundTrip;
    /// The writer's output for a default record.
    std::function<json()> writeDefault;
};

template <typename T> RecordCase recordCase(std::string name) {
    return RecordCase{std::move(name),
                      [](const json& fixture, bool exact) -> std::string {
                          const T first = fixture.get<T>();
                          if (first == T{})
                              return "the fixture read as a default record";
                          const json written = first;
                          const T second = written.get<T>();
                          if (!(first == second))
                              return "read back differently: " + written.dump();
                          // Records that nest another area's records are compared as records only: those
                          // writers add their own plain keys to the small fixtures used here.
                          if (exact && written != fixture)
                              return "wrote " + written.dump();
                          return {};
                      },
                      [] { return json(T{}); }};
}

const std::vector<RecordCase>& allCases() {
    static const std::vector<RecordCase> cases = {
#include "records_a_cases.inc"
    };
    return cases;
}

const json& fixtures() {
    static const json loaded = [] {
        std::ifstream in(sonvela::test::sourcePath("tests/models/fixtures") / "records_a.json");
        return json::parse(in);
    }();
    return loaded;
}

std::vector<std::string> keysOf(const json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST(RecordsA, EveryRecordSurvivesARoundTripOfItsPopulatedFixture) {
    ASSERT_FALSE(allCases().empty());
    for (const auto& c : allCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fixtures().contains(c.name));
        const auto& entry = fixtures().at(c.name);
        EXPECT_EQ(c.roundTrip(entry.at("fixture"), entry.at("exact").get<bool>()), "");
    }
}

TEST(RecordsA, DefaultRecordsWriteEveryPlainKeyAndNoOptional) {
    for (const auto& c : allCases()) {
        SCOPED_TRACE(c.name);
        const json written = c.writeDefault();
        ASSERT_TRUE(written.is_object());
        EXPECT_EQ(keysOf(written), fixtures().at(c.name).at("default_keys").get<std::vector<std::string>>());
    }
}

} // namespace
