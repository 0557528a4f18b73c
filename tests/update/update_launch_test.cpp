#include "support/test_paths.h"
#include "update_fixture.h"

#include "update/update_operations.h"

#include "swapkeeper/command_line.h"
#include "swapkeeper/process.h"
#include "swapkeeper/workspace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace sonvela::test {
namespace {

namespace sk = swapkeeper;

// Waits (polling, with a deadline) for the fake tool's record and returns its lines.
std::vector<std::string> waitForRecord(const std::filesystem::path& record) {
    // If the tool never starts, the loop ends after 10 seconds, the file can't be opened and the
    // result is empty. The caller's comparison then fails instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class UpdateLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(test::programPath("update_fake_apply_tool"),
                                   fixture.install / "swapkeeper-apply",
                                   std::filesystem::copy_options::overwrite_existing);
        record = fixture.temp.path() / "record.txt";
        // Set in this process because the tool inherits its environment, and so has to be in place
        // before anything is launched.
        setenv("FAKE_APPLY_RECORD", record.c_str(), 1);
        // The program takes the variable out of its environment first thing at start-up.
        setenv("SWAPKEEPER_RELAUNCH", kAttemptId, 1);
        relaunch = sk::takeEnvironmentVariable("SWAPKEEPER_RELAUNCH");
        // Version 0.4.9 is running because the journals here describe an attempt from 0.4.9 to
        // 0.4.10.
        updater = fixture.makeUpdater("0.4.9");
    }
    void TearDown() override { unsetenv("FAKE_APPLY_RECORD"); }

    void stage(sk::JournalState state) {
        auto journal = attemptJournal(state);
        // Filled in so that a test can see launch clear it; with an empty text that check would
        // prove nothing.
        journal.lastError = "an earlier run gave up";
        std::filesystem::create_directories(updater->state().layout.folder);
        ASSERT_TRUE(update::saveWorkspaceJournal(*updater, journal));
    }

    // The arguments that a normal start and a repair have in common; each test adds its own
    // ending. The tool runs from the attempt's run folder, not from the install it is about to
    // change. The start time goes with the process id because the system may give the same id to a
    // later process.
    std::vector<std::string> expectedStart() const {
        const auto self = sk::currentProcess();
        const auto program = sk::runFolder(updater->state().layout.folder, kAttemptId) / "swapkeeper-apply";
        return {"arg " + program.string(),
                "arg --work",
                "arg " + updater->state().layout.folder.generic_string(),
                "arg --pid",
                "arg " + std::to_string(::getpid()),
                "arg --pid-started",
                "arg " + std::to_string(self.startTime)};
    }

    // Members are destroyed in reverse order, so the updater goes before the fixture that owns its
    // folders and server.
    UpdateFixture fixture;
    std::filesystem::path record;
    std::optional<std::string> relaunch;
    std::unique_ptr<sk::Updater> updater;
};

TEST_F(UpdateLaunch, StartsTheToolWithTheNormalCommandLineAndNoRelaunchVariable) {
    EXPECT_EQ(relaunch, std::optional<std::string>(kAttemptId));
    EXPECT_EQ(std::getenv("SWAPKEEPER_RELAUNCH"), nullptr);
    stage(sk::JournalState::staged);

    auto launched = update::launch(*updater, sk::PreparedUpdate{kAttemptId, "0.4.9", "0.4.10", false});
    ASSERT_TRUE(launched) << launched.error().message;
    auto expected = expectedStart();
    // The last line is about the tool's environment: the variable must not reach it, or it could
    // pass on an old relaunch id.
    expected.insert(expected.end(), {"arg --id", std::string("arg ") + kAttemptId, "relaunch (unset)"});
    EXPECT_EQ(waitForRecord(record), expected);
    auto journal = update::readWorkspaceJournal(*updater);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->lastError, "");
}

TEST_F(UpdateLaunch, AnInterruptedSwapStartsARepairAndEndsStartUp) {
    stage(sk::JournalState::swapping);
    auto result = update::startup(*updater, relaunch);
    EXPECT_TRUE(result.relaunched);
    ASSERT_TRUE(result.exitNow) << (result.error ? result.error->message : "");
    auto expected = expectedStart();
    // A repair names no attempt id, unlike a normal start.
    expected.insert(expected.end(), {"arg --repair", "relaunch (unset)"});
    EXPECT_EQ(waitForRecord(record), expected);
}

TEST_F(UpdateLaunch, RefusesAnAttemptThatIsNoLongerStagedOrHasNoTool) {
    stage(sk::JournalState::staged);
    // The id differs from the one in the journal, so launch refuses. The journal stays staged,
    // which lets the second call below get as far as looking for the tool.
    auto stale = update::launch(*updater, sk::PreparedUpdate{"fedcba9876543210", "0.4.9", "0.4.10", false});
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().message, "update fedcba9876543210 is no longer staged");

    std::filesystem::remove(fixture.install / "swapkeeper-apply");
    auto missing = update::launch(*updater, sk::PreparedUpdate{kAttemptId, "0.4.9", "0.4.10", false});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, sk::ErrorKind::helperMissing);
    EXPECT_EQ(missing.error().message,
              "the update helper " + (fixture.install / "swapkeeper-apply").generic_string() + " is missing");
    // Covers both refusals: neither may have started the tool.
    EXPECT_FALSE(std::filesystem::exists(record));
}

} // namespace
} // namespace sonvela::test
