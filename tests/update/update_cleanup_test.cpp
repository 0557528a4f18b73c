#include "update_fixture.h"

#include "update/update_operations.h"

#include "swapkeeper/lock.h"
#include "swapkeeper/workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace sonvela::test {
namespace {

namespace sk = swapkeeper;
constexpr const char* kOther = "fedcba9876543210";
const std::string kPackage(64, 'a');
const std::string kOtherPackage(64, 'b');

class UpdateCleanup : public ::testing::Test {
protected:
    void SetUp() override {
        updater = fixture.makeUpdater();
        const auto& layout = updater->state().layout;
        for (const std::string id : {kAttemptId, kOther}) {
            touch(sk::stageRoot(layout, id) / "sonvela");
            touch(sk::backupFolder(layout, id) / "sonvela");
            touch(sk::runFolder(layout.folder, id) / "swapkeeper-apply");
        }
        touch(sk::downloadsFolder(layout) / (kPackage + ".zip"));
        touch(sk::downloadsFolder(layout) / (kOtherPackage + ".zip"));
        touch(sk::downloadsFolder(layout) / (kOtherPackage + ".part"));
        touch(sk::trashFolder(layout) / "old-stage" / "sonvela");
        for (int i = 10; i < 35; ++i)
            touch(sk::logsFolder(layout) / ("200001" + std::to_string(i) + "T000000Z-attempt.json"));
    }

    void writeJournal(sk::JournalState state, bool reported) {
        auto journal = attemptJournal(state);
        journal.package = kPackage;
        journal.reported = reported;
        if (sk::isFinalState(state))
            journal.outcome = sk::JournalOutcome{"updated", "", ""};
        ASSERT_TRUE(update::saveWorkspaceJournal(*updater, journal));
    }

    const sk::Workspace& layout() const { return updater->state().layout; }

    UpdateFixture fixture;
    std::unique_ptr<sk::Updater> updater;
};

TEST_F(UpdateCleanup, KeepsWhatALiveAttemptNeedsAndRemovesTheRest) {
    for (const auto state : {sk::JournalState::staged, sk::JournalState::swapping}) {
        SCOPED_TRACE(sk::journalStateName(state));
        writeJournal(state, false);
        update::cleanup(*updater);
        const std::vector<std::string> kept{kAttemptId};
        EXPECT_EQ(entriesOf(layout().folder / "stage"), kept);
        EXPECT_EQ(entriesOf(layout().folder / "backup"), kept);
        EXPECT_EQ(entriesOf(layout().folder / "run"), kept);
        EXPECT_EQ(entriesOf(sk::downloadsFolder(layout())), std::vector<std::string>{kPackage + ".zip"});
        EXPECT_TRUE(entriesOf(sk::trashFolder(layout())).empty());
        EXPECT_TRUE(std::filesystem::exists(sk::journalFile(layout())));
    }
    // The 20 latest logs stay.
    const auto logs = entriesOf(sk::logsFolder(layout()));
    ASSERT_EQ(logs.size(), 20u);
    EXPECT_EQ(logs.front(), "20000115T000000Z-attempt.json");
}

TEST_F(UpdateCleanup, AReportedFinishedAttemptIsArchivedAndAllItsFilesGo) {
    writeJournal(sk::JournalState::confirmed, true);
    update::cleanup(*updater);
    EXPECT_FALSE(std::filesystem::exists(sk::journalFile(layout())));
    for (const char* folder : {"stage", "backup", "run", "downloads", "trash"})
        EXPECT_TRUE(entriesOf(layout().folder / folder).empty()) << folder;
    const auto logs = entriesOf(sk::logsFolder(layout()));
    ASSERT_EQ(logs.size(), 20u);
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& name) {
        return name.find(kAttemptId) != std::string::npos;
    })) << "the archived journal is among the logs kept";
}

TEST_F(UpdateCleanup, AnUnreportedOutcomeKeepsItsAttempt) {
    writeJournal(sk::JournalState::rolledBack, false);
    update::cleanup(*updater);
    EXPECT_TRUE(std::filesystem::exists(sk::journalFile(layout())));
    EXPECT_EQ(entriesOf(layout().folder / "backup"), std::vector<std::string>{kAttemptId});
}

TEST_F(UpdateCleanup, WhileAnotherHolderHasTheLockOnlyThePerUserWorkspaceIsTidied) {
    writeJournal(sk::JournalState::confirmed, true);
    touch(fixture.userWorkspace / "requests" / (kOther + std::string(".json")));
    touch(sk::reportedMarker(fixture.userWorkspace, kOther));
    auto held = sk::acquireLock(sk::lockFile(layout()), 0);
    ASSERT_TRUE(held) << held.error().message;
    update::cleanup(*updater);
    EXPECT_TRUE(entriesOf(fixture.userWorkspace / "requests").empty());
    EXPECT_TRUE(std::filesystem::exists(sk::journalFile(layout())));
    EXPECT_EQ(entriesOf(layout().folder / "stage").size(), 2u);
    EXPECT_EQ(entriesOf(sk::trashFolder(layout())), std::vector<std::string>{"old-stage"});
}

TEST_F(UpdateCleanup, AnEntryThatCantBeRemovedIsLoggedAndTheRestStillGoes) {
    writeJournal(sk::JournalState::staged, false);
    const auto stuck = sk::stageFolder(layout(), kOther);
    fixture.fileSystem->removeFault =
        [stuck](const std::filesystem::path& path) -> std::optional<sk::UpdateError> {
        if (path == stuck)
            return sk::fail(sk::ErrorKind::inUse, "can't delete " + path.generic_string() + ": in use");
        return std::nullopt;
    };
    update::cleanup(*updater);
    const auto lines = std::count_if(fixture.logLines.begin(), fixture.logLines.end(),
                                     [](const std::string& line) { return line.starts_with("cleanup: "); });
    EXPECT_EQ(lines, 1);
    EXPECT_NE(std::find(fixture.logLines.begin(), fixture.logLines.end(),
                        "cleanup: can't delete " + stuck.generic_string() + ": in use"),
              fixture.logLines.end());
    EXPECT_EQ(entriesOf(layout().folder / "stage"), (std::vector<std::string>{kAttemptId, kOther}));
    EXPECT_EQ(entriesOf(layout().folder / "backup"), std::vector<std::string>{kAttemptId});
}

TEST(UpdateCleanupEmpty, WithNoWorkspaceNothingIsCreated) {
    UpdateFixture fixture;
    auto updater = fixture.makeUpdater();
    update::cleanup(*updater);
    EXPECT_FALSE(std::filesystem::exists(updater->state().layout.folder));
    EXPECT_FALSE(std::filesystem::exists(fixture.userWorkspace));
}

} // namespace
} // namespace sonvela::test
