/*
 * Tests the record of failed updates: writing entries, keeping it short, and merging two files
 * into a map from version to detail. The files are real ones in a temporary folder. Trouble while
 * recording reaches only the log callback, so the first test collects its lines.
 */
#include "swapkeeper/history.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace swapkeeper {
namespace {

// Sets just the fields that end up in a history entry: version, reason and detail.
Journal failedJournal(std::string version) {
    Journal journal;
    journal.to = std::move(version);
    journal.outcome = JournalOutcome{"rolled-back", "exited", "it ended"};
    return journal;
}

TEST(History, KeepsTheLastTwentyAndSurvivesADamagedFile) {
    sonvela::test::TempDir dir;
    LocalFileSystem fs;
    const auto path = dir.path() / "history.json";
    ASSERT_TRUE(fs.replace(path, "not json").ok());
    std::vector<std::string> logged;
    const auto log = [&](std::string_view line) { logged.emplace_back(line); };
    recordFailure(fs, failedJournal("1.0.0"), path, log);
    auto document = nlohmann::json::parse(*fs.read(path, 1 << 20));
    ASSERT_EQ(document["failed"].size(), 1u);
    EXPECT_EQ(document["failed"][0],
              (nlohmann::json{{"detail", "it ended"}, {"reason", "exited"}, {"version", "1.0.0"}}));
    // One entry is there already, so 20 more make 21. The oldest, 1.0.0, drops out and 1.0.1 comes
    // first.
    for (int i = 1; i <= 20; ++i)
        recordFailure(fs, failedJournal("1.0." + std::to_string(i)), path, log);
    document = nlohmann::json::parse(*fs.read(path, 1 << 20));
    ASSERT_EQ(document["failed"].size(), 20u);
    EXPECT_EQ(document["failed"][0]["version"], "1.0.1");
    EXPECT_TRUE(logged.empty());
    // The parent folder doesn't exist yet, which is no failure. Only the next path, with a file
    // where its folder should be, adds a line to the log.
    recordFailure(fs, failedJournal("2.0.0"), dir.path() / "file" / "history.json", log);
    ASSERT_TRUE(fs.replace(dir.path() / "blocker", "x").ok());
    recordFailure(fs, failedJournal("2.0.0"), dir.path() / "blocker" / "history.json", log);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("can't record the failed update: ", 0), 0u);
}

TEST(History, ReadsBothFilesAndTheUserFileWins) {
    sonvela::test::TempDir dir;
    LocalFileSystem fs;
    ASSERT_TRUE(fs.replace(dir.path() / "a.json",
                           R"({"failed":[{"version":"1.0"},{"version":"2.0","detail":"install"},7]})")
                    .ok());
    ASSERT_TRUE(fs.replace(dir.path() / "b.json", R"({"failed":[{"version":"2.0","detail":"user"}]})").ok());
    // The entry 7 is skipped, a missing detail reads as empty, and for 2.0 the second file's text
    // replaces the first's.
    const auto failures = readHistory(fs, dir.path() / "a.json", dir.path() / "b.json");
    EXPECT_EQ(failures, (std::map<std::string, std::string>{{"1.0", ""}, {"2.0", "user"}}));
    EXPECT_TRUE(readHistory(fs, dir.path() / "none", dir.path() / "none2").empty());
}

} // namespace
} // namespace swapkeeper
