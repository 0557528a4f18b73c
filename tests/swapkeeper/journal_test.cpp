/*
 * Tests the update journal, the record from which an interrupted update is picked up. The first
 * tests cover its JSON form: the round trip, the order in which problems are reported, what is
 * ignored, and limits on timeouts. The later ones cover its life on disk. One saves the steps of
 * an attempt through a file system that fails or dies at a chosen save; another kills a real
 * writer process. After either, the file must hold one complete journal.
 */
#include "swapkeeper/journal.h"
#include "swapkeeper/workspace.h"

#include "fault_file_system.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace swapkeeper {
namespace {

using nlohmann::json;

// The negative exitMs is deliberate input: reading and writing must keep it, as limits apply only
// in clampTimeouts. One preserve path has letters outside ASCII. Outcome and lastError stay empty.
Journal sampleJournal() {
    Journal journal;
    journal.id = "0123456789abcdef";
    journal.app = "sonvela";
    journal.from = "0.4.10";
    journal.to = "0.5.0";
    journal.executable = "bin/sonvela";
    journal.package = std::string(64, 'a');
    journal.preserve = {"data", "Grüße/cache"};
    journal.relaunch = {{"--minimised", "a b"}, "/home/u"};
    journal.timeouts.exitMs = -5;
    return journal;
}

TEST(Journal, WriteThenReadGivesTheSameRecord) {
    // Fills the fields that the sample leaves at their defaults, so the comparison at the end
    // covers them too.
    auto journal = sampleJournal();
    journal.state = JournalState::swapping;
    journal.layout = Layout::bundle;
    journal.moves = {{Location::target, Location::backup, "bin"},
                     {Location::stage, Location::target, "bin/x"}};
    journal.outcome = JournalOutcome{"rolled-back", "exited", "it ended"};
    journal.reported = true;
    journal.lastError = "can't move";
    const auto text = writeJournal(journal);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("Grüße"), std::string::npos);
    const auto read = readJournal(text);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, journal);
}

TEST(Journal, WriterLeavesOutAnEmptyOutcomeAndLastErrorAndSortsKeys) {
    const auto text = writeJournal(sampleJournal());
    const auto document = json::parse(text);
    // Fields without a value are left out altogether instead of being written as null or empty
    // text.
    EXPECT_FALSE(document.contains("outcome"));
    EXPECT_FALSE(document.contains("lastError"));
    EXPECT_TRUE(document.contains("package"));
    EXPECT_LT(text.find("\"app\""), text.find("\"executable\""));
    EXPECT_LT(text.find("\"timeouts\""), text.find("\"to\""));
    // Fixes the layout too: one key per line, indented by two spaces.
    EXPECT_EQ(text.substr(0, 4), "{\n  ");
}

TEST(Journal, ReaderReportsTheFirstProblem) {
    const auto base = json::parse(writeJournal(sampleJournal()));
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* reason;
    };
    // Some cases break two things at once to pin the order of the checks; the others break one.
    const std::vector<Case> cases = {
        {"version 2",
         [](json& j) {
             // The id is missing as well, but the version must be reported first, since the other
             // rules apply only to a known version.
             j["journal"] = 2;
             j.erase("id");
         },
         "unknown journal version"},
        {"no version", [](json& j) { j.erase("journal"); }, "unknown journal version"},
        {"id first",
         [](json& j) {
             // The missing id wins over the unknown state.
             j.erase("id");
             j["state"] = "paused";
         },
         "id is missing"},
        {"state case", [](json& j) { j["state"] = "Staged"; }, "unknown state"},
        {"layout", [](json& j) { j["layout"] = "tree"; }, "unknown layout"},
        {"app type", [](json& j) { j["app"] = 1; }, "app must be a string"},
        {"exitMs float", [](json& j) { j["timeouts"]["exitMs"] = 1.5; },
         "timeouts.exitMs must be an integer"},
        {"preserve", [](json& j) { j["preserve"] = json::array({1}); }, "preserve must hold strings"},
        {"args", [](json& j) { j["relaunch"]["args"] = "x"; }, "relaunch.args must be an array"},
        {"moves object", [](json& j) { j["moves"] = json::object(); }, "moves must be an array"},
        {"move number", [](json& j) { j["moves"] = json::array({1}); }, "a move must be an object"},
        {"move empty path",
         [](json& j) {
             // Both locations are valid here, so the empty path alone makes the move malformed.
             j["moves"] = json::array({{{"from", "stage"}, {"to", "target"}, {"path", ""}}});
         },
         "a move is malformed"},
        {"move location",
         [](json& j) {
             // The reverse of the case before: the path is fine and one location is unknown.
             j["moves"] = json::array({{{"from", "nowhere"}, {"to", "target"}, {"path", "a"}}});
         },
         "a move is malformed"},
        {"outcome result", [](json& j) { j["outcome"] = json::object(); }, "outcome.result is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = base;
        c.change(document);
        const auto result = readJournal(document.dump());
        ASSERT_FALSE(result.ok());
        // A damaged journal is of kind io, whatever the reason.
        EXPECT_EQ(result.error().kind, ErrorKind::io);
        EXPECT_EQ(result.error().message, std::string("the update journal is damaged: ") + c.reason);
    }
    EXPECT_EQ(readJournal("[]").error().message, "the update journal is damaged: not an object");
    // Both values are the valid 1, so the repeated key alone is the fault.
    EXPECT_EQ(readJournal(R"({"journal":1,"journal":1})").error().message,
              "the update journal is damaged: duplicate key \"journal\"");
    // The object is level 1 and the eight arrays are levels 2 to 9.
    EXPECT_EQ(readJournal(R"({"a":[[[[[[[[1]]]]]]]]})").error().message,
              "the update journal is damaged: nested deeper than 8 levels");
}

TEST(Journal, ReaderIgnoresWhatTheFormatIgnores) {
    auto document = json::parse(writeJournal(sampleJournal()));
    // A relaunch or timeouts of the wrong type falls back to its defaults, so the sample's
    // arguments and its exitMs of -5 are gone after reading. This differs from a wrong type inside
    // a proper relaunch object, which is an error.
    document["relaunch"] = "x";
    document["timeouts"] = json::array();
    document["reported"] = "yes";
    document["unknown"] = 1;
    const auto read = readJournal(document.dump());
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->relaunch, Relaunch{});
    EXPECT_EQ(read->timeouts, Timeouts{});
    EXPECT_FALSE(read->reported);
}

TEST(Journal, TimeoutsFromTheFileAreClampedBeforeUse) {
    auto document = json::parse(writeJournal(sampleJournal()));
    // Some values don't fit in 32 bits. The last is the largest unsigned 64-bit number: taken as
    // signed it would become -1 and be clamped to 0, so the expected 60000 shows that it is
    // treated as large.
    document["timeouts"] = {{"exitMs", -5},
                            {"confirmMs", 99999999999999},
                            {"retryAttempts", 4000000000LL},
                            {"retryDelayMs", -1},
                            {"retryMaxDelayMs", 18446744073709551615ULL}};
    const auto read = readJournal(document.dump());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->timeouts.exitMs, -5); // read as written
    const auto used = clampTimeouts(read->timeouts);
    EXPECT_EQ(used.exitMs, 0);
    EXPECT_EQ(used.confirmMs, 3600000);
    EXPECT_EQ(used.retryAttempts, 1000);
    EXPECT_EQ(used.retryDelayMs, 0);
    EXPECT_EQ(used.retryMaxDelayMs, 60000);
    // The defaults lie within the limits, so clamping leaves them alone.
    EXPECT_EQ(clampTimeouts(Timeouts{}), Timeouts{});
}

TEST(Journal, StateNames) {
    EXPECT_TRUE(isFinalState(JournalState::confirmed));
    EXPECT_TRUE(isFinalState(JournalState::rolledBack));
    EXPECT_FALSE(isFinalState(JournalState::swapped));
    EXPECT_EQ(stateName(JournalState::rollingBack), "rolling-back");
    // A value outside the enum gives an empty name.
    EXPECT_EQ(stateName(static_cast<JournalState>(9)), "");
    EXPECT_EQ(parseStateName("rolled-back"), JournalState::rolledBack);
    EXPECT_EQ(parseLocationName("replaced"), Location::replaced);
    // Names are matched with their case, so "Target" isn't a location.
    EXPECT_FALSE(parseLocationName("Target"));
}

// The write points of one attempt, in order: each journal is saved with the atomic replace.
std::vector<Journal> attemptSteps() {
    // Gives ten journals: the start, the change to swapping, two for each of three paths, then
    // swapped and confirmed.
    std::vector<Journal> steps;
    auto journal = sampleJournal();
    steps.push_back(journal);
    journal.state = JournalState::swapping;
    steps.push_back(journal);
    for (const char* path : {"bin", "lib", "share/doc"}) {
        // Each path first goes from target to backup, then from stage to target. Each move gets a
        // journal of its own, so a stop between the two leaves a record that shows which were
        // noted.
        journal.moves.push_back({Location::target, Location::backup, path});
        steps.push_back(journal);
        journal.moves.push_back({Location::stage, Location::target, path});
        steps.push_back(journal);
    }
    journal.state = JournalState::swapped;
    steps.push_back(journal);
    journal.state = JournalState::confirmed;
    journal.outcome = JournalOutcome{"updated", "", ""};
    steps.push_back(journal);
    return steps;
}

// Saves every step until one fails; a crash propagates as test::Crash.
int saveSteps(FileSystem& fs, const Workspace& workspace, const std::vector<Journal>& steps) {
    int saved = 0;
    for (const auto& step : steps) {
        // One step is one replace and so one counted change in FaultFileSystem: a fault at 4
        // strikes the fourth step. The count returned is of the steps saved before it.
        if (!fs.replace(journalFile(workspace), writeJournal(step)))
            return saved;
        ++saved;
    }
    return saved;
}

TEST(Journal, SurvivesAFailureOrACrashAtEveryWritePoint) {
    const auto steps = attemptSteps();
    for (const auto mode : {test::FaultFileSystem::Mode::fail, test::FaultFileSystem::Mode::crash}) {
        // Counts from 1 like the fault itself. Ten steps in two modes make 20 runs, each in a
        // fresh folder.
        for (int at = 1; at <= static_cast<int>(steps.size()); ++at) {
            SCOPED_TRACE(testing::Message()
                         << (mode == test::FaultFileSystem::Mode::fail ? "fail" : "crash") << " at " << at);
            sonvela::test::TempDir dir;
            const auto workspace = workspaceFolder(dir.path() / "app", Layout::folder);
            test::FaultFileSystem fs(mode, at);
            int saved = 0;
            try {
                saved = saveSteps(fs, workspace, steps);
            } catch (const test::Crash&) {
                // A crash leaves saveSteps without a return value, so the count is set here to
                // what must have been saved.
                saved = at - 1;
            }
            EXPECT_EQ(saved, at - 1);
            // Reads through a file system without faults, as a restarted process would.
            LocalFileSystem real;
            const auto text = real.read(journalFile(workspace), 1 << 20);
            // The fault hit the first save, so there is no older journal to fall back on.
            if (at == 1) {
                EXPECT_FALSE(text.ok()) << "nothing was ever saved";
                continue;
            }
            ASSERT_TRUE(text.ok()) << text.error().message;
            const auto journal = readJournal(*text);
            ASSERT_TRUE(journal.ok()) << journal.error().message;
            // The journal before the failed one must be there in full: a fault at 4 leaves the
            // third step, steps[2].
            EXPECT_EQ(*journal, steps[static_cast<std::size_t>(at - 2)]);

            // The next save after a restart takes over whatever the crash left behind.
            ASSERT_TRUE(real.replace(journalFile(workspace), writeJournal(steps.back())).ok());
            // In crash mode a partial temporary file lies beside the journal, and it must not
            // hinder this save.
            EXPECT_EQ(*readJournal(*real.read(journalFile(workspace), 1 << 20)), steps.back());
        }
    }
}

// A writer process killed at an arbitrary point of its replaces leaves the old or the new
// journal, never half of one: this goes through the real temporary file and rename.
TEST(Journal, AWriterKilledMidReplaceLeavesAWholeJournal) {
    auto first = sampleJournal();
    auto second = sampleJournal();
    second.state = JournalState::swapping;
    // The long list makes the second text far larger than the first, so a mixture of the two
    // couldn't pass for either, and each write of it takes longer.
    for (int i = 0; i < 3000; ++i)
        second.preserve.push_back("folder/" + std::to_string(i));
    const std::string texts[] = {writeJournal(first), writeJournal(second)};
    for (int round = 1; round <= 12; ++round) {
        SCOPED_TRACE(round);
        sonvela::test::TempDir dir;
        const auto path = dir.path() / "journal.json";
        LocalFileSystem fs;
        // Saved before the fork, so a whole journal exists however early the writer is killed.
        ASSERT_TRUE(fs.replace(path, texts[0]).ok());
        // The writer reports through this pipe, one byte for each finished replace.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t writer = ::fork();
        if (writer == 0) {
            ::close(ready[0]);
            LocalFileSystem own;
            // Runs until the kill, or until an error ends it through _exit, which skips the test
            // program's own cleanup in the child. Starting at 1, it writes the second text first
            // and then alternates.
            for (int i = 1;; ++i) {
                if (!own.replace(path, texts[i % 2]))
                    ::_exit(1);
                const char done = 1;
                if (::write(ready[1], &done, 1) != 1)
                    ::_exit(2);
            }
        }
        ::close(ready[1]);
        // The parent has closed its write end, so if the writer dies early the read returns 0 and
        // fails the test instead of waiting forever.
        char done = 0;
        // Round n waits for n finished replaces before the kill, which then lands at an
        // uncontrolled point of the work that follows.
        for (int i = 0; i < round; ++i)
            ASSERT_EQ(::read(ready[0], &done, 1), 1);
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        ::close(ready[0]);
        // The writer has been waited for, so nothing changes the file any more while it is read.
        const auto text = fs.read(path, 1 << 20);
        ASSERT_TRUE(text.ok());
        const auto journal = readJournal(*text);
        ASSERT_TRUE(journal.ok()) << journal.error().message;
        // Which of the two is found depends on the moment of the kill, so either is right.
        EXPECT_TRUE(*journal == first || *journal == second);
    }
}

} // namespace
} // namespace swapkeeper
