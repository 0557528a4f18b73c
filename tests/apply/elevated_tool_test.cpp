// The administrator run and its waiter as the real programs over a real install. On this system
// the administrator is root: without its rights these tests are skipped, and the same paths are
// covered in-process by the elevated run's tests.
#include "elevated_fixture.h"
#include "records_wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace swapkeeper::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A log of the attempt named <stamp>-<id>-<pid><ending>.
bool hasLog(const std::filesystem::path& folder, const std::string& ending) {
    if (!std::filesystem::is_directory(folder))
        return false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (name.find(std::string("-") + ElevatedFixture::kId + "-") != std::string::npos &&
            name.ends_with(ending))
            return true;
    }
    return false;
}

#define SKIP_UNLESS_ADMINISTRATOR()                                                                          \
    if (::geteuid() != 0)                                                                                    \
    GTEST_SKIP() << "the administrator run needs root"

TEST(ElevatedToolEndToEnd, AdministratorRunAndWaiterInstallOrPutBack) {
    SKIP_UNLESS_ADMINISTRATOR();
    struct Case {
        std::string mode;
        int exitCode;
        JournalState state;
    };
    for (const auto& c :
         {Case{"confirm", 0, JournalState::confirmed}, Case{"crash", 1, JournalState::rolledBack}}) {
        SCOPED_TRACE(c.mode);
        ElevatedFixture f(c.mode);
        const auto tool = copyToolInto(f.workspace());
        const auto request = f.writeRequestFile(f.request);
        ToolRun admin;
        std::thread elevated([&] {
            admin = runTool({"--elevated", "--request", request.string()}, {}, tool);
        });
        const auto waiter = runTool({"--wait-elevated", "--request", request.string()});
        elevated.join();
        EXPECT_EQ(admin.exitCode, c.exitCode) << admin.errorText;
        EXPECT_EQ(waiter.exitCode, c.exitCode) << waiter.errorText;
        EXPECT_EQ(f.journal().state, c.state);
        const auto id = std::string(" ") + ElevatedFixture::kId;
        if (c.mode == "confirm") {
            EXPECT_EQ(snapshot(f.install()), f.newVersion);
            EXPECT_THAT(f.records(), ElementsAre("2.0" + id));
            EXPECT_THAT(admin.errorText, HasSubstr("the new version confirmed the update"));
        } else {
            EXPECT_EQ(snapshot(f.install()), f.oldVersion);
            EXPECT_EQ(f.journal().outcome->detail,
                      "the new version exited with code 134 before it finished starting");
            // The old version is started again once it is back.
            EXPECT_TRUE(recordsReach(f, 2));
            EXPECT_THAT(f.records(), ElementsAre("2.0" + id, "1.0" + id));
            EXPECT_THAT(waiter.errorText,
                        HasSubstr("the new version exited with code 134 before confirming"));
        }
        // The administrator run logs beside the install, the waiter in the user's workspace.
        EXPECT_TRUE(hasLog(f.workspace() / "logs", "-elevated.log"));
        EXPECT_TRUE(hasLog(f.user() / "logs", "-waiter.log"));
        f.killClients();
    }
}

TEST(ElevatedToolEndToEnd, KilledAtEveryStepThenRepairedLeavesOneWholeVersion) {
    SKIP_UNLESS_ADMINISTRATOR();
    int killedRuns = 0;
    for (int step = 1; step < 100; ++step) {
        SCOPED_TRACE("killed after change " + std::to_string(step));
        ElevatedFixture f;
        f.request.confirmMs = 0; // nobody confirms: without a kill the run ends unconfirmed after 1 s
        const auto tool = copyToolInto(f.workspace());
        const auto request = f.writeRequestFile(f.request);
        const auto run = runTool({"--elevated", "--request", request.string()},
                                 {{"SWAPKEEPER_APPLY_TEST_STOP_AT", std::to_string(step)}}, tool);
        auto repair = f.request;
        repair.repair = true;
        const auto repairFile = f.writeRequestFile(repair);
        const auto repaired = runTool({"--elevated", "--request", repairFile.string()}, {}, tool);
        EXPECT_TRUE(repaired.exitCode == 0 || repaired.exitCode == 1) << repaired.errorText;
        // The install is the old version unless nothing was left to undo, and the journal says so.
        const auto installed = snapshot(f.install());
        if (!f.hasJournal() || f.journal().state == JournalState::rolledBack)
            EXPECT_EQ(installed, f.oldVersion);
        else
            ADD_FAILURE() << "journal left " << stateName(f.journal().state);
        if (run.exitCode != kKilled) {
            EXPECT_EQ(run.exitCode, 0) << run.errorText;
            EXPECT_THAT(run.errorText, HasSubstr("finished: unconfirmed"));
            break;
        }
        ++killedRuns;
    }
    EXPECT_GE(killedRuns, 8);
}

#undef SKIP_UNLESS_ADMINISTRATOR

} // namespace
} // namespace swapkeeper::test
