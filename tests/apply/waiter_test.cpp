/*
 * Runs runWaiter against a scripted host and real files in a temporary directory. Time is virtual:
 * the clock moves only when the waiter sleeps, so long waits cost no real time. After each sleep a
 * hook gets the pass number and changes the journal, the administrator's state or the app's exit
 * code, which the waiter then meets on its next look. The tests judge the returned outcome, the
 * files left in the user workspace, the log lines and how often a version was started.
 */
#include "apply/waiter.h"

#include "support/temp_dir.h"
#include "swapkeeper/journal.h"
#include "swapkeeper/workspace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace swapkeeper::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

constexpr const char* kWaiterId = "00000000000000cc";

// The administrator run and the started versions are scripted per pass.
struct WaiterHost : ApplyHost {
    struct App : RunningApp {
        // Points into the host, so a code set in appExit during a later pass shows in apps that
        // were already started.
        std::optional<std::uint32_t>* code;
        std::optional<std::uint32_t> exitCode() override { return *code; }
    };
    std::chrono::steady_clock::time_point clock{};
    std::optional<std::uint32_t> appExit;
    bool administratorEnded = false;
    std::function<void(int)> onSleep;
    int passes = 0;
    int starts = 0;

    bool waitForExit(const ProcessRef& p, std::chrono::milliseconds) override {
        // Process 1, the one run() passes first, has always ended; any other pid stands for the
        // administrator. The timeout is ignored and takes no virtual time.
        return p.pid == 1 ? true : administratorEnded;
    }
    std::vector<std::uint32_t> processesIn(const fs::path&) override { return {}; }
    Result<std::unique_ptr<RunningApp>> start(const LaunchSpec& spec) override {
        EXPECT_EQ(spec.environment.at(0),
                  (std::pair<std::string, std::string>{"SWAPKEEPER_RELAUNCH", kWaiterId}));
        ++starts;
        auto app = std::make_unique<App>();
        app->code = &appExit;
        return std::unique_ptr<RunningApp>(std::move(app));
    }
    void sleep(std::chrono::milliseconds t) override {
        // The clock moves before the hook runs, and passes are counted, from 1, only while a hook
        // is set.
        clock += t;
        if (onSleep)
            onSleep(++passes);
    }
    std::chrono::steady_clock::time_point now() override { return clock; }
};

struct WaiterFixture : ::testing::Test {
    sonvela::test::TempDir temp;
    LocalFileSystem fsys;
    WaiterHost host;
    ElevationRequest request;
    std::vector<std::string> lines;

    WaiterFixture() {
        request.id = kWaiterId;
        request.install = temp.path() / "app";
        request.userWorkspace = temp.path() / "user";
        request.executable = "app";
        // Never created, so each relaunch is asked for with a working directory that doesn't
        // exist.
        request.relaunchCwd = (temp.path() / "gone").string();
        fs::create_directories(request.install / ".swapkeeper");
        fs::create_directories(request.userWorkspace);
    }
    void journal(JournalState state, std::string id = kWaiterId) {
        Journal j;
        j.id = std::move(id);
        j.state = state;
        // The stream is a temporary, closed at the end of the statement, so the waiter's next read
        // finds the whole journal, which replaces the one before.
        std::ofstream(request.install / ".swapkeeper" / "journal.json") << writeJournal(j);
    }
    Outcome run(bool withAdministrator = true) {
        return runWaiter(
            request, ProcessRef{1, 0},
            withAdministrator ? std::optional<ProcessRef>(ProcessRef{2, 0}) : std::nullopt, fsys, host,
            [&](std::string_view l) { lines.emplace_back(l); }, std::chrono::milliseconds(100));
    }
    std::string file(const std::string& name) {
        // A missing file reads as an empty string, so a match with non-empty text also proves that
        // the file was written.
        std::ifstream in(request.userWorkspace / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(WaiterFixture, AdministratorEndingBeforeAnyJournalLeavesTheOutcomeFile) {
    journal(JournalState::confirmed, "ffffffffffffffff"); // an older attempt's journal is ignored
    host.onSleep = [&](int pass) { host.administratorEnded = pass >= 2; };
    EXPECT_EQ(run(), Outcome::failed);
    EXPECT_EQ(file(std::string("outcome-") + kWaiterId + ".json"), kElevationFailedOutcome);
    EXPECT_EQ(host.starts, 1);
    EXPECT_THAT(lines, Contains("relaunching the previous version: started"));
}

TEST_F(WaiterFixture, NewVersionCrashingIsReportedThenRolledBack) {
    journal(JournalState::swapped);
    host.onSleep = [&](int pass) {
        if (pass == 1)
            host.appExit = 0xC0000005u;
        // The journal stays swapped through pass 2 with the app already dead, which is why the
        // crash line is counted below: it may appear only once.
        if (pass == 3)
            journal(JournalState::rolledBack);
    };
    EXPECT_EQ(run(), Outcome::rolledBack);
    // The code is written as a signed 32-bit number: 0xC0000005 is 3221225477, and less 4294967296
    // that gives -1073741819.
    EXPECT_EQ(file(std::string("exited-") + kWaiterId), "-1073741819");
    EXPECT_EQ(host.starts, 2);
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("before confirming") != std::string::npos; }),
        1);
}

TEST_F(WaiterFixture, ConfirmedEndsUpdatedAndSwappedAtTheEndIsUnconfirmed) {
    journal(JournalState::swapped);
    host.onSleep = [&](int pass) {
        if (pass == 2)
            journal(JournalState::confirmed);
    };
    EXPECT_EQ(run(), Outcome::updated);
    EXPECT_EQ(host.starts, 1);

    host = {};
    // The first half left the journal confirmed, so it has to be set back before the second run.
    journal(JournalState::swapped);
    host.onSleep = [&](int) { host.administratorEnded = true; };
    EXPECT_EQ(run(), Outcome::unconfirmed);
    EXPECT_FALSE(fs::exists(request.userWorkspace / (std::string("outcome-") + kWaiterId + ".json")));
}

TEST_F(WaiterFixture, DeadlineFromClampedWaits) {
    request.exitMs = 0;
    request.confirmMs = 3600000;
    journal(JournalState::staged);
    EXPECT_EQ(run(false), Outcome::failed);
    // Neither wait counts as given: 0 is raised and 3600000 is cut. The clock is the sum of all
    // sleeps, so it must stop at exactly 1201000 ms.
    EXPECT_EQ(host.clock.time_since_epoch(), std::chrono::milliseconds(1000 + 600000 + 600000));
    EXPECT_EQ(host.starts, 1);
}

} // namespace
} // namespace swapkeeper::test
