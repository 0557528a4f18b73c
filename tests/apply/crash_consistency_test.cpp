#include "install_fixture.h"

#include <gtest/gtest.h>

namespace swapkeeper::test {
namespace {

std::vector<std::pair<std::string, std::string>> stopAt(int step) {
    return {{"SWAPKEEPER_APPLY_TEST_STOP_AT", std::to_string(step)}};
}

// After the repair the install is exactly one of the two versions, and the journal names it.
void expectWholeVersion(const InstallFixture& f) {
    const auto state = f.journal().state;
    const auto installed = snapshot(f.install());
    if (state == JournalState::rolledBack)
        EXPECT_EQ(installed, f.oldVersion);
    else if (state == JournalState::confirmed)
        EXPECT_EQ(installed, f.newVersion);
    else
        ADD_FAILURE() << "journal left " << stateName(state);
}

TEST(ApplyCrashConsistency, KilledAtEveryStepOfTheSwapThenRepaired) {
    int killedRuns = 0;
    for (int step = 1; step < 100; ++step) {
        SCOPED_TRACE("killed after change " + std::to_string(step));
        InstallFixture f("confirm");
        const auto run =
            runTool({"--work", f.workspace().string(), "--id", InstallFixture::kId}, stopAt(step));
        if (run.exitCode != kKilled) {
            // Past the last change: the run went through and the new version confirmed.
            EXPECT_EQ(run.exitCode, 0) << run.errorText;
            expectWholeVersion(f);
            EXPECT_EQ(f.journal().state, JournalState::confirmed);
            break;
        }
        ++killedRuns;
        const auto repair = runTool({"--work", f.workspace().string(), "--repair"});
        EXPECT_EQ(repair.exitCode, 1) << repair.errorText;
        expectWholeVersion(f);
        EXPECT_EQ(f.journal().outcome->reason, "interrupted");
    }
    // The journal write, every move with its progress byte, and the final journal write.
    EXPECT_GE(killedRuns, 10);
}

TEST(ApplyCrashConsistency, RepairKilledAtEveryStepIsFinishedByTheNextRepair) {
    for (int step = 1; step < 100; ++step) {
        SCOPED_TRACE("repair killed after change " + std::to_string(step));
        InstallFixture f("confirm");
        ASSERT_EQ(
            runTool({"--work", f.workspace().string(), "--id", InstallFixture::kId}, stopAt(7)).exitCode,
            kKilled);
        const auto first = runTool({"--work", f.workspace().string(), "--repair"}, stopAt(step));
        const auto second = runTool({"--work", f.workspace().string(), "--repair"});
        EXPECT_TRUE(second.exitCode == 1 || second.exitCode == 0) << second.errorText;
        expectWholeVersion(f);
        if (first.exitCode != kKilled)
            break;
    }
}

} // namespace
} // namespace swapkeeper::test
