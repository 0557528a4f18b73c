#include "install_fixture.h"

#include "apply/apply_host.h"
#include "apply/normal_run.h"
#include "apply/outcome.h"
#include "swapkeeper/workspace.h"
#include "swapkeeper/workspace_tidy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <limits>

namespace swapkeeper::test {
namespace {

using ::testing::HasSubstr;

// A host with a manual clock; start() runs a hook standing in for the new version.
struct FakeHost : ApplyHost {
    struct App : RunningApp {
        std::optional<std::uint32_t> code;
        std::optional<std::uint32_t> exitCode() override { return code; }
    };
    std::chrono::steady_clock::time_point clock{};
    std::function<void()> onStart;
    std::optional<std::uint32_t> exitCode;
    int starts = 0;

    bool waitForExit(const ProcessRef&, std::chrono::milliseconds) override { return true; }
    std::vector<std::uint32_t> processesIn(const std::filesystem::path&) override { return {}; }
    Result<std::unique_ptr<RunningApp>> start(const LaunchSpec& spec) override {
        EXPECT_EQ(spec.environment.at(0).first, "SWAPKEEPER_RELAUNCH");
        ++starts;
        if (onStart && starts == 1)
            onStart();
        auto app = std::make_unique<App>();
        app->code = exitCode;
        return std::unique_ptr<RunningApp>(std::move(app));
    }
    void sleep(std::chrono::milliseconds t) override { clock += t; }
    std::chrono::steady_clock::time_point now() override { return clock; }
};

struct RunSetup {
    InstallFixture f{"confirm", 1000};
    LocalFileSystem fsys;
    FakeHost host;
    std::vector<std::string> lines;

    Outcome run() {
        RunOptions options;
        options.workspace = f.workspace();
        options.id = InstallFixture::kId;
        return runNormal(options, fsys, host, [&](std::string_view l) { lines.emplace_back(l); });
    }
    void damageJournal() { std::ofstream(f.workspace() / "journal.json") << "{\"id\":"; }
};
struct RunFixture : ::testing::Test, RunSetup {};

TEST_F(RunFixture, UnreadableJournalWhileWaitingIsNotAConfirmation) {
    host.onStart = [&] { damageJournal(); };
    EXPECT_EQ(run(), Outcome::unconfirmed);
    EXPECT_EQ(snapshot(f.install()), f.newVersion);
}

TEST_F(RunFixture, UnreadableJournalAfterTheNewVersionEndedIsRolledBack) {
    host.onStart = [&] { damageJournal(); };
    host.exitCode = 0x80000003u;
    EXPECT_EQ(run(), Outcome::rolledBack);
    EXPECT_EQ(snapshot(f.install()), f.oldVersion);
    const auto journal = f.journal();
    EXPECT_EQ(journal.state, JournalState::rolledBack);
    EXPECT_THAT(journal.outcome->detail, HasSubstr("exited with code -2147483645 before"));
    EXPECT_EQ(host.starts, 2);
}

// The new version's start-up confirms and its clean-up archives the journal and empties the
// trash before the tool's next look; the user may then close it at once.
TEST(ApplyRunArchived, AConfirmationArchivedAtOnceCountsWhetherTheNewVersionRunsOrEnds) {
    for (const std::optional<std::uint32_t> exitCode : {std::optional<std::uint32_t>{}, std::optional(0u)}) {
        SCOPED_TRACE(exitCode ? "ended" : "running");
        RunSetup fixture;
        auto& f = fixture.f;
        fixture.host.exitCode = exitCode;
        fixture.host.onStart = [&] {
            auto journal = f.journal();
            journal.state = JournalState::confirmed;
            journal.outcome = JournalOutcome{"updated", "", ""};
            journal.reported = true;
            f.writeJournal(journal);
            const auto layout = workspaceFolder(f.install(), Layout::folder);
            retireToTrash(fixture.fsys, layout, journal.id, {});
            archiveJournal(fixture.fsys, layout, journal.id, {});
            std::filesystem::remove_all(trashFolder(layout));
        };
        EXPECT_EQ(fixture.run(), Outcome::updated);
        EXPECT_EQ(snapshot(f.install()), f.newVersion);
        EXPECT_FALSE(std::filesystem::exists(f.workspace() / "journal.json"));
        EXPECT_EQ(fixture.host.starts, 1);
    }
}

TEST_F(RunFixture, ConfirmationTimeOutComesFromTheJournal) {
    EXPECT_EQ(run(), Outcome::unconfirmed);
    EXPECT_EQ(host.clock.time_since_epoch(), std::chrono::milliseconds(1000));
    EXPECT_EQ(exitCodeOf(Outcome::unconfirmed), 0);
}

TEST_F(RunFixture, DecisionsOnTheJournalFound) {
    auto journal = f.journal();
    journal.id = "ffffffffffffffff";
    f.writeJournal(journal);
    EXPECT_EQ(run(), Outcome::nothingToDo);
    EXPECT_EQ(lines.back(), "nothing to do: the journal is staged for attempt ffffffffffffffff");

    journal.state = JournalState::swapping; // cut off before its first move
    f.writeJournal(journal);
    EXPECT_EQ(run(), Outcome::rolledBack);
    EXPECT_EQ(f.journal().outcome->reason, "interrupted");

    damageJournal();
    EXPECT_EQ(run(), Outcome::nothingToDo);
    EXPECT_THAT(lines.back(), HasSubstr("no update to apply: "));
}

// The journal's waits and retries as the run uses them: written as -5, 0 or the largest integer,
// each is held to its bound (waits up to an hour, retry delays up to a minute, 1000 attempts) and
// never overflows a deadline. The host records every wait it is asked for.
struct RecordingHost : FakeHost {
    std::vector<std::int64_t> exitWaits;
    std::vector<std::int64_t> sleeps;
    std::vector<std::uint32_t> othersRunning;

    bool waitForExit(const ProcessRef&, std::chrono::milliseconds timeout) override {
        exitWaits.push_back(timeout.count());
        return true;
    }
    std::vector<std::uint32_t> processesIn(const std::filesystem::path& folder) override {
        return folder.filename() == ".swapkeeper" ? std::vector<std::uint32_t>{} : othersRunning;
    }
    void sleep(std::chrono::milliseconds t) override {
        sleeps.push_back(t.count());
        FakeHost::sleep(t);
    }
    std::int64_t waited() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.time_since_epoch()).count();
    }
};

// An install whose readme another program holds open, for longer than the most tries a journal
// may ask for; a run that keeps trying past that gets it in the end, and so is seen.
struct HeldReadme : LocalFileSystem {
    bool held = false;
    int refused = 0;
    Result<Unit> move(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (held && refused < 2000 && from.filename() == "readme-1.0.txt" &&
            from.parent_path().filename() == "app") {
            ++refused;
            return fail(ErrorKind::inUse, "the readme is open in another program");
        }
        return LocalFileSystem::move(from, to);
    }
};

TEST(ApplyRunTimeouts, JournalValuesAreClampedBeforeTheRunWaitsOrRetries) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Bound {
        std::int64_t written;
        std::int64_t wait;
        std::int64_t delay;
        std::int32_t attempts;
    };
    for (const auto& bound : {Bound{-5, 0, 0, 0}, Bound{0, 0, 0, 0}, Bound{kMax, 3600000, 60000, 1000}}) {
        SCOPED_TRACE(bound.written);
        const auto runWith = [&](RecordingHost& host, HeldReadme& fsys, const InstallFixture& f, bool app) {
            auto journal = f.journal();
            journal.timeouts = {
                bound.written, bound.written,
                static_cast<std::int32_t>(std::clamp<std::int64_t>(bound.written, INT32_MIN, INT32_MAX)),
                bound.written, bound.written};
            f.writeJournal(journal);
            RunOptions options;
            options.workspace = f.workspace();
            options.id = InstallFixture::kId;
            if (app)
                options.app = ProcessRef{4242, 0};
            return runNormal(options, fsys, host, {});
        };
        {
            // exitMs: the wait for the client, then for another program that never ends.
            InstallFixture f("confirm");
            RecordingHost host;
            HeldReadme fsys;
            host.othersRunning = {77};
            EXPECT_EQ(runWith(host, fsys, f, true), Outcome::appStillRunning);
            EXPECT_EQ(host.exitWaits, std::vector<std::int64_t>{bound.wait});
            EXPECT_EQ(host.waited(), bound.wait);
        }
        {
            // confirmMs: the new version runs on and never confirms.
            InstallFixture f("confirm");
            RecordingHost host;
            HeldReadme fsys;
            EXPECT_EQ(runWith(host, fsys, f, false), Outcome::unconfirmed);
            EXPECT_EQ(host.waited(), bound.wait);
        }
        {
            // The retries: a held entry is tried `attempts` times, with the delay between tries.
            InstallFixture f("confirm");
            RecordingHost host;
            HeldReadme fsys;
            fsys.held = true;
            EXPECT_EQ(runWith(host, fsys, f, false), Outcome::rolledBack);
            const auto retries = static_cast<std::size_t>(std::max(bound.attempts - 1, 0));
            EXPECT_EQ(host.sleeps, std::vector<std::int64_t>(retries, bound.delay));
            EXPECT_EQ(f.journal().outcome->reason, "in-use");
        }
    }
}

TEST(ApplyOutcome, NamesAndExitCodes) {
    const std::vector<std::tuple<Outcome, std::string, int>> table = {
        {Outcome::updated, "updated", 0},
        {Outcome::unconfirmed, "unconfirmed", 0},
        {Outcome::rolledBack, "rolled-back", 1},
        {Outcome::nothingToDo, "nothing-to-do", 0},
        {Outcome::appStillRunning, "app-still-running", 3},
        {Outcome::busy, "busy", 4},
        {Outcome::failed, "failed", 2},
        {Outcome::refused, "refused", 5},
        {static_cast<Outcome>(42), "failed", 2},
    };
    for (const auto& [outcome, name, code] : table) {
        EXPECT_EQ(outcomeName(outcome), name);
        EXPECT_EQ(exitCodeOf(outcome), code);
    }
}

} // namespace
} // namespace swapkeeper::test
