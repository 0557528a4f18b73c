/*
 * Runs the workspace cleanup helpers on real files in a temporary folder and checks both what is
 * left on disk and what was logged. Each test creates its files with replace, calls one or two
 * helpers, then lists the folders. The helpers report trouble through the log function instead of
 * a result, so an empty log is part of what success means here.
 */
#include "swapkeeper/workspace_tidy.h"

#include "fault_file_system.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace swapkeeper {
namespace {

// Member order matters: workspace is computed from dir, so dir has to be declared first. The log
// function captures this and appends to logged, which a test can then inspect.
struct Tidy : testing::Test {
    sonvela::test::TempDir dir;
    LocalFileSystem fs;
    Workspace workspace = workspaceFolder(dir.path() / "app", Layout::folder);
    std::vector<std::string> logged;
    LogFunction log = [this](std::string_view line) { logged.emplace_back(line); };
};

TEST_F(Tidy, ArchivesTheJournalUnderItsWordOrAFreshId) {
    ASSERT_TRUE(fs.replace(journalFile(workspace), "{}").ok());
    archiveJournal(fs, workspace, "damaged", log);
    EXPECT_FALSE(fs.exists(journalFile(workspace)));
    auto names = *fs.list(logsFolder(workspace));
    ASSERT_EQ(names.size(), 1u);
    // The name starts with 16 varying characters, so only its length and ending can be checked: 16
    // + 21 = 37.
    EXPECT_EQ(names[0].size(), 16 + std::string("-damaged-journal.json").size());
    EXPECT_TRUE(names[0].ends_with("-damaged-journal.json"));

    ASSERT_TRUE(fs.replace(journalFile(workspace), "{}").ok());
    archiveJournal(fs, workspace, "", log);
    names = *fs.list(logsFolder(workspace));
    ASSERT_EQ(names.size(), 2u);
    // With no word given, another 16-character id takes its place: 16 + 1 + 16 + 13 = 46. The
    // conditional picks the newer file whichever way the two names sort.
    EXPECT_EQ((names[0].ends_with("-damaged-journal.json") ? names[1] : names[0]).size(),
              16 + 1 + 16 + std::string("-journal.json").size());
    EXPECT_TRUE(logged.empty());
}

TEST_F(Tidy, AJournalThatCannotBeArchivedIsDeleted) {
    ASSERT_TRUE(fs.replace(journalFile(workspace), "{}").ok());
    // A plain file at the folder's path makes archiving fail. The journal must go all the same,
    // with one line logged.
    ASSERT_TRUE(fs.replace(logsFolder(workspace), "a file where the folder goes").ok());
    archiveJournal(fs, workspace, "damaged", log);
    EXPECT_FALSE(fs.exists(journalFile(workspace)));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("can't archive the journal: ", 0), 0u);
}

TEST_F(Tidy, RetiresTheAttemptsFoldersAndClearsFolders) {
    const std::string id = "0123456789abcdef";
    ASSERT_TRUE(fs.replace(stageRoot(workspace, id) / "bin" / "x", "x").ok());
    ASSERT_TRUE(fs.replace(backupFolder(workspace, id) / "y", "y").ok());
    retireToTrash(fs, workspace, id, log);
    EXPECT_FALSE(fs.exists(stageFolder(workspace, id)));
    EXPECT_FALSE(fs.exists(backupFolder(workspace, id)));
    const auto trash = *fs.list(trashFolder(workspace));
    // The stage and backup folders of one attempt share its id, so the part before the id has to
    // keep their names apart in the trash.
    ASSERT_EQ(trash.size(), 2u);
    EXPECT_TRUE(trash[0].ends_with("-" + id));
    clearFolder(fs, trashFolder(workspace), "", log);
    EXPECT_TRUE(fs.list(trashFolder(workspace))->empty());

    const std::string hash(64, 'a');
    ASSERT_TRUE(fs.replace(downloadsFolder(workspace) / (hash + ".zip"), "z").ok());
    ASSERT_TRUE(fs.replace(downloadsFolder(workspace) / (hash + ".part"), "p").ok());
    // The third argument names the one entry to keep; the empty string used for the trash keeps
    // none.
    clearFolder(fs, downloadsFolder(workspace), hash + ".zip", log);
    EXPECT_EQ(*fs.list(downloadsFolder(workspace)), std::vector<std::string>{hash + ".zip"});
    // A folder that doesn't exist counts as already clear and logs nothing.
    clearFolder(fs, dir.path() / "none", "", log);
    EXPECT_TRUE(logged.empty());
}

TEST_F(Tidy, RemovalFailuresAreLoggedAndTheWalkGoesOn) {
    ASSERT_TRUE(fs.replace(trashFolder(workspace) / "a", "a").ok());
    ASSERT_TRUE(fs.replace(trashFolder(workspace) / "b", "b").ok());
    // The injected failure hits the removal of "a"; "b" must still be removed, so one stubborn
    // entry doesn't stop the cleanup.
    test::FaultFileSystem faulty(test::FaultFileSystem::Mode::fail, 1);
    clearFolder(faulty, trashFolder(workspace), "", log);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "cleanup: injected failure");
    EXPECT_EQ(*fs.list(trashFolder(workspace)), std::vector<std::string>{"a"});
}

} // namespace
} // namespace swapkeeper
