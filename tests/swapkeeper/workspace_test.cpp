/*
 * Checks the path arithmetic of the update workspace: where it lies for a folder or bundle
 * installation, how a workspace path is parsed back, and where stages, backups and marker files go
 * inside it. The tests compare paths only and create no files, so the literal folders need not
 * exist. Per-attempt paths are built from the workspace and an id, and relative paths from the
 * journal are checked before they are joined.
 */
#include "swapkeeper/workspace.h"

#include <gtest/gtest.h>

namespace swapkeeper {
namespace {

TEST(Workspace, FolderAndBundleLayouts) {
    // The trailing slash must disappear, or the same installation would give two unequal
    // workspaces.
    const auto folder = workspaceFolder("/opt/App/", Layout::folder);
    EXPECT_EQ(folder.base, "/opt/App");
    EXPECT_EQ(folder.folder, "/opt/App/.swapkeeper");
    EXPECT_EQ(workspaceFolder("/opt/App", Layout::folder), folder);
    // A bundle's workspace lies beside it rather than inside, with the bundle name embedded so
    // that two bundles in one folder get separate workspaces.
    const auto bundle = workspaceFolder("/Apps/Example.app", Layout::bundle);
    EXPECT_EQ(bundle.base, "/Apps");
    EXPECT_EQ(bundle.folder, "/Apps/.Example.app.swapkeeper");
    EXPECT_EQ(bundle.bundleName, "Example.app");
    EXPECT_EQ(installedItem(bundle), "/Apps/Example.app");
    EXPECT_EQ(installedItem(folder), "/opt/App");
}

TEST(Workspace, RecognisesWorkspaceFolders) {
    // Parsing reverses workspaceFolder: the name between the leading dot and ".swapkeeper" becomes
    // the bundle name.
    const auto bundle = parseWorkspace("/Apps/.Name.app.swapkeeper");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->layout, Layout::bundle);
    EXPECT_EQ(bundle->bundleName, "Name.app");
    EXPECT_EQ(bundle->base, "/Apps");
    const auto folder = parseWorkspace("/opt/App/.swapkeeper/");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->layout, Layout::folder);
    EXPECT_EQ(folder->base, "/opt/App");
    // Refused in turn: no name before ".app", no ".app" at all, different letter case, and a
    // folder that isn't a workspace.
    for (const char* bad :
         {"/Apps/.app.swapkeeper", "/Apps/.Name.swapkeeper", "/opt/App/.SwapKeeper", "/opt/App"})
        EXPECT_FALSE(parseWorkspace(bad)) << bad;
}

TEST(Workspace, LocationsAndJournalPaths) {
    const auto ws = workspaceFolder("/opt/App", Layout::folder);
    const std::string id = "0123456789abcdef";
    EXPECT_EQ(locationPath(ws, Location::target, id), "/opt/App");
    EXPECT_EQ(locationPath(ws, Location::stage, id), "/opt/App/.swapkeeper/stage/0123456789abcdef/new");
    EXPECT_EQ(locationPath(ws, Location::backup, id), "/opt/App/.swapkeeper/backup/0123456789abcdef");
    EXPECT_EQ(locationPath(ws, Location::replaced, id), replacedFolder(ws, id));
    // Dereferenced without a check because this path is valid; the loop below covers the failing
    // result.
    EXPECT_EQ(*movePath(ws, Location::stage, id, "bin/tool"), stageRoot(ws, id) / "bin" / "tool");
    // Even "a/../b", which would stay inside the folder, is refused here: journal paths must
    // already be plain, with no empty, dot or parent parts, no colon and no backslash.
    for (const char* bad : {"a/../b", "/a", "a/", "a//b", "c:x", "a\\b", "", "..", "."}) {
        const auto result = movePath(ws, Location::target, id, bad);
        ASSERT_FALSE(result.ok()) << bad;
        EXPECT_EQ(result.error(),
                  (UpdateError{ErrorKind::invalidArgument,
                               std::string("unsafe path in the update journal: \"") + bad + "\""}));
    }
    EXPECT_EQ(firstComponent("bin/tool"), "bin");
    EXPECT_EQ(firstComponent("tool"), "tool");
}

TEST(Workspace, NamesInsideTheWorkspaces) {
    // Workspace files hang off the installation, while the run, history and marker paths further
    // down take a separate user folder.
    const auto ws = workspaceFolder("/opt/App", Layout::folder);
    EXPECT_EQ(journalFile(ws), "/opt/App/.swapkeeper/journal.json");
    EXPECT_EQ(lockFile(ws), "/opt/App/.swapkeeper/lock");
    EXPECT_EQ(downloadsFolder(ws), "/opt/App/.swapkeeper/downloads");
    EXPECT_EQ(trashFolder(ws), "/opt/App/.swapkeeper/trash");
    EXPECT_EQ(logsFolder(ws), "/opt/App/.swapkeeper/logs");
    EXPECT_EQ(runFolder("/u", "i"), "/u/run/i");
    EXPECT_EQ(historyFile("/u"), "/u/history.json");
    EXPECT_EQ(reportedMarker("/u", "i"), "/u/reported-i");
    EXPECT_EQ(confirmedMarker("/u", "i"), "/u/confirmed-i");
    EXPECT_EQ(outcomeFile("/u", "i"), "/u/outcome-i.json");
}

} // namespace
} // namespace swapkeeper
