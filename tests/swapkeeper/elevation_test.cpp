/*
 * Tests when an update needs elevation, which folders an elevated update accepts, where a user's
 * workspace lies and how a folder is closed to others. Made-up answers stand in for the disk where
 * the outcome must not depend on the machine: a file system with a fixed probe result, and a
 * reader over a map of folders. Two tests use real temporary folders, and their expectations
 * depend on whether the run is root's.
 */
#include "swapkeeper/elevation.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace swapkeeper {
namespace {

namespace fs = std::filesystem;

// A file system whose write probe gives a chosen answer.
class ProbeFileSystem : public LocalFileSystem {
public:
    explicit ProbeFileSystem(Result<Unit> answer) : m_answer(std::move(answer)) {}
    // The path is ignored: whatever folder is asked about gets the answer given to the
    // constructor. Other operations stay those of the local file system.
    Result<Unit> checkWritable(const fs::path&) override { return m_answer; }

private:
    Result<Unit> m_answer;
};

// The probe has three outcomes: success means no elevation, needsElevation means yes, and another
// error is handed on unchanged, because elevation wouldn't cure a read-only medium.
TEST(Elevation, RequiresElevationOnlyForADeniedProbe) {
    ProbeFileSystem writable(success());
    EXPECT_EQ(*requiresElevation(writable, "/opt/app"), false);
    ProbeFileSystem denied(fail(ErrorKind::needsElevation, "denied"));
    EXPECT_EQ(*requiresElevation(denied, "/opt/app"), true);
    ProbeFileSystem broken(fail(ErrorKind::notWritable, "read-only medium"));
    const auto result = requiresElevation(broken, "/opt/app");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (UpdateError{ErrorKind::notWritable, "read-only medium"}));
}

// Folders of a made-up tree: path -> security.
SecurityReader treeReader(std::map<std::string, FolderSecurity> tree) {
    // The map moves into the returned function, which can therefore outlive this call. Keys are
    // matched as exact text, and a path that isn't in the map reads as having no security at all.
    return [tree = std::move(tree)](const fs::path& path) -> std::optional<FolderSecurity> {
        const auto it = tree.find(path.string());
        if (it == tree.end())
            return std::nullopt;
        return it->second;
    };
}

TEST(Elevation, AdminOnlyFolderWalksUpAndNamesTheFolderThatFails) {
    // A real folder, not a link, with owner and group 0 and no write access for group or others.
    // The cases below change one folder of the tree at a time.
    const FolderSecurity rootOwned{true, false, 0, 0, 0755};
    const auto check = [&](std::map<std::string, FolderSecurity> changes) {
        // The tree is built afresh for each call, so one case's changes don't reach the next.
        std::map<std::string, FolderSecurity> tree = {
            {"/", rootOwned}, {"/opt", rootOwned}, {"/opt/app", rootOwned}};
        for (const auto& [path, security] : changes)
            tree[path] = security;
        // The trailing slash has to be dropped before the lookup, as the tree holds only
        // "/opt/app".
        const auto result = checkAdminOnlyFolder("/opt/app/", treeReader(tree));
        return result.ok() ? std::string("ok") : result.error().message;
    };
    EXPECT_EQ(check({}), "ok");
    EXPECT_EQ(
        check({{"/opt/app", {true, false, 1000, 1000, 0755}}}),
        "/opt/app can be changed by users who aren't administrators, so an elevated update won't run there");
    // Root owns this folder, but mode 0775 lets group 100 write to it, which is enough to refuse
    // it.
    EXPECT_EQ(
        check({{"/opt/app", {true, false, 0, 100, 0775}}}),
        "/opt/app can be changed by users who aren't administrators, so an elevated update won't run there");
    EXPECT_EQ(
        check({{"/opt", {true, false, 0, 0, 0777}}}),
        "/opt can be changed by users who aren't administrators, so an elevated update won't run there");
    EXPECT_EQ(check({{"/opt", {true, false, 0, 0, 01777}}}), "ok")
        << "the sticky bit keeps others from renaming";
    // The same mode that passes for the parent fails here: the sticky bit limits renaming and
    // deleting, yet anyone could still add files to the install folder itself.
    EXPECT_EQ(
        check({{"/opt/app", {true, false, 0, 0, 01777}}}),
        "/opt/app can be changed by users who aren't administrators, so an elevated update won't run there");
    // The entry is also no folder and open to all, so this pins that the link is reported ahead of
    // both.
    EXPECT_EQ(check({{"/opt", {false, true, 0, 0, 0777}}}),
              "/opt is a junction or link, which an elevated update won't follow");
    EXPECT_EQ(check({{"/opt/app", {false, false, 0, 0, 0644}}}), "/opt/app is not a folder");
    const auto missing = checkAdminOnlyFolder("/nowhere", treeReader({}));
    EXPECT_EQ(missing.error(), (UpdateError{ErrorKind::notWritable, "/nowhere is not a folder"}));
}

TEST(Elevation, RealFoldersOfThisUserAreNotAdminOnlyUnlessRootOwnsThem) {
    sonvela::test::TempDir dir;
    const auto result = checkAdminOnlyFolder(dir.path());
    // The temporary folder lies under /tmp (sticky, root-owned); the test folder is the user's.
    if (::geteuid() != 0) {
        ASSERT_FALSE(result.ok());
        // rfind from position 0 equals 0 only when the message starts with that text, so the test
        // folder itself must be named, not a parent.
        EXPECT_EQ(result.error().message.rfind(dir.path().string() + " can be changed", 0), 0u);
    }
    fs::create_directory_symlink(dir.path(), dir.path() / "link");
    // The target is a real folder, so the refusal shows that the last part of the path is examined
    // without following it.
    const auto linked = checkAdminOnlyFolder(dir.path() / "link");
    ASSERT_FALSE(linked.ok());
    EXPECT_EQ(linked.error().message, (dir.path() / "link").string() +
                                          " is a junction or link, which an elevated update won't follow");
}

TEST(Elevation, UserWorkspaceIsPerInstallAndIgnoresCase) {
    ::setenv("XDG_DATA_HOME", "/home/u/.local/share", 1);
    // With XDG_DATA_HOME set, the parent folder is known exactly. Spellings that differ in case or
    // by a "." part must lead to the same workspace.
    const auto a = userWorkspace("sonvela", "/Opt/Sonvela");
    EXPECT_EQ(a, userWorkspace("sonvela", "/opt/sonvela"));
    EXPECT_EQ(a, userWorkspace("sonvela", "/opt/./sonvela"));
    EXPECT_NE(a, userWorkspace("sonvela", "/opt/other"));
    EXPECT_EQ(a.parent_path(), "/home/u/.local/share/swapkeeper");
    const auto name = a.filename().string();
    EXPECT_EQ(name.substr(0, 8), "sonvela-");
    // "sonvela-" takes 8 characters, which leaves 8 that tell installs apart.
    EXPECT_EQ(name.size(), 16u);
    ::unsetenv("XDG_DATA_HOME");
}

TEST(Elevation, RestrictingAFolderOfAnotherOwnerNeedsRoot) {
    sonvela::test::TempDir dir;
    const auto result = restrictToAdministrators(dir.path());
    if (::geteuid() == 0) {
        EXPECT_TRUE(result.ok());
        struct stat info {};
        ::stat(dir.path().c_str(), &info);
        // Only the nine permission bits are compared: full access for the owner, none for group or
        // others.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    } else {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message.rfind("can't restrict ", 0), 0u);
    }
    // A folder that doesn't exist is refused with its own wording, for root and other users alike.
    const auto missing = restrictToAdministrators(dir.path() / "none");
    EXPECT_EQ(missing.error().message.rfind("can't build the permissions for ", 0), 0u);
}

} // namespace
} // namespace swapkeeper
