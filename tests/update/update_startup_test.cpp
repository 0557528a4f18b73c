/*
 * Checks what update::startup() makes of the journal that an earlier run left in the workspace.
 * Each test writes a journal in some state, calls startup() with a running version and, where the
 * apply tool relaunched the program, the attempt's id, then looks at the result and at the files
 * left behind. An attempt here leads from 0.4.9 to 0.4.10, so the version given to makeUpdater()
 * decides which side of the update is running. A finished attempt is reported once and its journal
 * then leaves the workspace.
 */
#include "update_fixture.h"

#include "update/update_operations.h"

#include "swapkeeper/workspace.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sonvela::test {
namespace {

namespace sk = swapkeeper;

// Names the program's executable on top of the fixture's sample attempt.
sk::Journal journalIn(sk::JournalState state) {
    auto journal = attemptJournal(state);
    journal.executable = "sonvela";
    return journal;
}

// The folder has to exist before the save. A failed ASSERT in this helper marks the test as failed
// but returns just from the helper, so the test's body runs on.
void writeJournal(sk::Updater& updater, const sk::Journal& journal) {
    std::filesystem::create_directories(updater.state().layout.folder);
    ASSERT_TRUE(update::saveWorkspaceJournal(updater, journal));
}

TEST(UpdateStartup, ARelaunchedNewVersionConfirms) {
    UpdateFixture fixture;
    auto updater = fixture.makeUpdater("0.4.10");
    writeJournal(*updater, journalIn(sk::JournalState::swapped));

    // Both signs of a good update are there: the running version is the one the attempt leads to,
    // and the id is the attempt's own.
    auto result = update::startup(*updater, std::string("0123456789abcdef"));
    EXPECT_TRUE(result.relaunched);
    EXPECT_FALSE(result.exitNow);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(*result.finished, (sk::UpdateOutcome{false, "0.4.9", "0.4.10", "", ""}));
    auto journal = update::readWorkspaceJournal(*updater);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->state, sk::JournalState::confirmed);
    // Marked in the saved journal, which stays in place for now; this is how the next start knows
    // not to report it again.
    EXPECT_TRUE(journal->reported);
    ASSERT_TRUE(journal->outcome);
    EXPECT_EQ(journal->outcome->result, "updated");

    // The next start archives it without reporting again.
    auto again = update::startup(*updater, std::nullopt);
    EXPECT_FALSE(again.finished);
    EXPECT_FALSE(std::filesystem::exists(sk::journalFile(updater->state().layout)));
}

// Takes away one of the two signs at a time. Neither the new version without the id nor the id
// with the old version may confirm, and the journal stays swapped.
TEST(UpdateStartup, OnlyTheExpectedRelaunchConfirms) {
    struct Case {
        const char* name;
        std::string running;
        std::optional<std::string> relaunch;
    };
    for (const auto& c : {Case{"started by hand", "0.4.10", std::nullopt},
                          Case{"the old version relaunched", "0.4.9", std::string("0123456789abcdef")}}) {
        SCOPED_TRACE(c.name);
        UpdateFixture fixture;
        auto updater = fixture.makeUpdater(c.running);
        writeJournal(*updater, journalIn(sk::JournalState::swapped));
        auto result = update::startup(*updater, c.relaunch);
        EXPECT_FALSE(result.finished);
        auto journal = update::readWorkspaceJournal(*updater);
        ASSERT_TRUE(journal);
        EXPECT_EQ(journal->state, sk::JournalState::swapped);
    }
}

// Once the apply tool has stopped waiting for its relaunch (it ended unconfirmed), a start of
// the new version by hand is the only confirmation left; without it no update could follow.
TEST(UpdateStartup, AStartByHandConfirmsOnceTheToolHasStoppedWaiting) {
    struct Case {
        const char* name;
        std::string running;
        // How far back the journal's time of writing is moved.
        std::chrono::hours age;
        bool confirms;
    };
    for (const auto& c :
         {Case{"the new version, the tool long gone", "0.4.10", std::chrono::hours(2), true},
          Case{"the new version, the tool still waiting", "0.4.10", std::chrono::hours(0), false},
          Case{"the old version, the tool long gone", "0.4.9", std::chrono::hours(2), false}}) {
        SCOPED_TRACE(c.name);
        UpdateFixture fixture;
        auto updater = fixture.makeUpdater(c.running);
        writeJournal(*updater, journalIn(sk::JournalState::swapped));
        const auto file = sk::journalFile(updater->state().layout);
        // The age of the journal file tells whether the tool can still be waiting, so moving its
        // time back by two hours replaces a real wait. Moving it by zero hours leaves it fresh,
        // and the start must not confirm.
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - c.age);
        auto result = update::startup(*updater, std::nullopt);
        EXPECT_EQ(result.finished.has_value(), c.confirms);
        auto journal = update::readWorkspaceJournal(*updater);
        ASSERT_TRUE(journal);
        EXPECT_EQ(journal->state, c.confirms ? sk::JournalState::confirmed : sk::JournalState::swapped);
    }
}

// Unlike a confirmed update, a rollback is archived in the very start that reports it: the history
// file appears and the journal goes.
TEST(UpdateStartup, ARollbackIsReportedOnceAndRecorded) {
    UpdateFixture fixture;
    auto updater = fixture.makeUpdater("0.4.9");
    auto journal = journalIn(sk::JournalState::rolledBack);
    journal.outcome = sk::JournalOutcome{"rolled-back", "exited", "the new version exited with code 3"};
    writeJournal(*updater, journal);

    auto first = update::startup(*updater, std::string("0123456789abcdef"));
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(*first.finished,
              (sk::UpdateOutcome{true, "0.4.9", "0.4.10", "exited", "the new version exited with code 3"}));
    EXPECT_TRUE(std::filesystem::exists(sk::historyFile(updater->state().layout.folder)));
    EXPECT_FALSE(std::filesystem::exists(sk::journalFile(updater->state().layout)));

    auto second = update::startup(*updater, std::nullopt);
    EXPECT_FALSE(second.finished);
}

TEST(UpdateStartup, AnUnreportedAttemptWithoutOutcomeIsStillReported) {
    UpdateFixture fixture;
    auto updater = fixture.makeUpdater("0.4.9");
    // No outcome is filled in, so the report has to be built from the state and versions alone,
    // with an empty reason.
    writeJournal(*updater, journalIn(sk::JournalState::rolledBack));
    // Clean-up keeps an outcome that has not been shown.
    update::cleanup(*updater);
    ASSERT_TRUE(std::filesystem::exists(sk::journalFile(updater->state().layout)));

    auto result = update::startup(*updater, std::nullopt);
    ASSERT_TRUE(result.finished);
    EXPECT_TRUE(result.finished->rolledBack);
    EXPECT_EQ(result.finished->reason, "");
}

// Whether a staged attempt is offered depends on the running version: 0.4.10 is newer than 0.4.9,
// but not newer than itself.
TEST(UpdateStartup, AStagedNewerAttemptIsReadyAndAnOlderOneDropped) {
    UpdateFixture fixture;
    auto updater = fixture.makeUpdater("0.4.9");
    writeJournal(*updater, journalIn(sk::JournalState::staged));
    auto result = update::startup(*updater, std::nullopt);
    ASSERT_TRUE(result.ready);
    EXPECT_EQ(*result.ready, (sk::PreparedUpdate{"0123456789abcdef", "0.4.9", "0.4.10", false}));

    // A second updater on the same fixture, which finds the journal that the first one left.
    auto current = fixture.makeUpdater("0.4.10");
    auto dropped = update::startup(*current, std::nullopt);
    EXPECT_FALSE(dropped.ready);
    EXPECT_FALSE(std::filesystem::exists(sk::journalFile(current->state().layout)));
}

TEST(UpdateStartup, ADamagedJournalIsArchivedAndReported) {
    UpdateFixture fixture;
    auto updater = fixture.makeUpdater();
    std::filesystem::create_directories(updater->state().layout.folder);
    // Written directly, since the normal save would produce valid JSON. The temporary stream
    // closes at the end of the statement, so startup() reads the full text.
    std::ofstream(sk::journalFile(updater->state().layout)) << "{not json";
    auto result = update::startup(*updater, std::nullopt);
    ASSERT_TRUE(result.error);
    // With the damaged file out of the way, the next start doesn't trip over it again.
    EXPECT_FALSE(std::filesystem::exists(sk::journalFile(updater->state().layout)));
}

} // namespace
} // namespace sonvela::test
