/*
 * Runs the real LocalFileSystem against a fresh temporary folder in each test and compares its
 * answers with what std::filesystem and plain streams see on disk. A test lays out files with put,
 * acts through the object under test, then reads back with get, so the code under test is not its
 * own witness. In the tests, fs before a dot is the local object, while fs before :: is still the
 * std::filesystem alias, because that lookup ignores variables.
 */
#include "swapkeeper/file_system.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace swapkeeper {
namespace {

namespace fs = std::filesystem;

// Missing parent folders are created first because an ofstream can't create them. The stream is a
// temporary, so the text is flushed and closed before put returns.
void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened reads as "", so comparing with non-empty text also proves that the
// file exists.
std::string get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The callback returns at once, so a delay requested through it costs the tests no time.
LocalFileSystem quickFs() {
    return LocalFileSystem([](std::chrono::milliseconds) {});
}

TEST(LocalFileSystem, RemoveTakesTreesAndNeverFollowsLinks) {
    sonvela::test::TempDir dir;
    auto fs = quickFs();
    EXPECT_TRUE(fs.remove(dir.path() / "missing").ok());
    put(dir.path() / "outside" / "keep.txt", "keep");
    put(dir.path() / "tree" / "sub" / "ro.txt", "ro");
    fs::permissions(dir.path() / "tree" / "sub" / "ro.txt", fs::perms::owner_read);
    // Deleting an entry needs write permission on its folder, so for an ordinary user remove has
    // to get past this mode before it can delete ro.txt.
    fs::permissions(dir.path() / "tree" / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree" / "link");
    ASSERT_TRUE(fs.remove(dir.path() / "tree").ok());
    EXPECT_FALSE(fs::exists(dir.path() / "tree"));
    // Had remove walked through the link inside the tree, this file would be gone.
    EXPECT_EQ(get(dir.path() / "outside" / "keep.txt"), "keep");
}

TEST(LocalFileSystem, ReplaceIsAtomicAndLeavesTheOldContentOnFailure) {
    sonvela::test::TempDir dir;
    auto fs = quickFs();
    const auto path = dir.path() / "w" / "journal.json";
    ASSERT_TRUE(fs.replace(path, "old").ok());
    std::ifstream reader(path); // a reader that holds the old file keeps seeing it
    ASSERT_TRUE(fs.replace(path, "new").ok());
    // The reader was opened before the second replace but reads only now. Rewriting the same file
    // in place would show it "new", so "old" proves that a different file took over the name.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>()), "old");
    EXPECT_EQ(get(path), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "w" / "journal.json.tmp"));

    // The temporary name is taken by a folder: the open fails and the journal is untouched.
    fs::create_directory(dir.path() / "w" / "journal.json.tmp");
    const auto blocked = fs.replace(path, "newer");
    ASSERT_FALSE(blocked.ok());
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // message is left open.
    EXPECT_EQ(blocked.error().message.rfind("can't create " + path.string() + ".tmp: ", 0), 0u);
    EXPECT_EQ(get(path), "new");
    fs::remove(dir.path() / "w" / "journal.json.tmp");

    // The rename fails (a non-empty folder stands at the name): "can't replace" and nothing lost.
    put(dir.path() / "v" / "journal.json" / "x", "x");
    // Here the temporary file can be created and only the last step fails, unlike the blocked case
    // above.
    const auto renamed = fs.replace(dir.path() / "v" / "journal.json", "data");
    ASSERT_FALSE(renamed.ok());
    EXPECT_EQ(
        renamed.error().message.rfind("can't replace " + (dir.path() / "v" / "journal.json").string(), 0),
        0u);
    EXPECT_EQ(get(dir.path() / "v" / "journal.json" / "x"), "x");
}

TEST(LocalFileSystem, ReadHonoursItsLimit) {
    sonvela::test::TempDir dir;
    auto fs = quickFs();
    put(dir.path() / "f", std::string(100, 'x'));
    // The limit is inclusive: 100 bytes pass with a limit of 100 and fail with 99.
    EXPECT_EQ(fs.read(dir.path() / "f", 100)->size(), 100u);
    const auto tooLarge = fs.read(dir.path() / "f", 99);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error(),
              (UpdateError{ErrorKind::tooLarge, (dir.path() / "f").string() + " is larger than 99 bytes"}));
    EXPECT_EQ(fs.read(dir.path() / "none", 10).error().kind, ErrorKind::notFound);
}

TEST(LocalFileSystem, ListsInByteOrder) {
    sonvela::test::TempDir dir;
    auto fs = quickFs();
    EXPECT_TRUE(fs.list(dir.path())->empty());
    for (const char* name : {"a", "B", "\xC3\xA9", "Z"})
        put(dir.path() / name, "");
    // Order goes by unsigned byte value: B is 0x42, Z 0x5A, a 0x61 and the last name starts with
    // 0xC3. A case-blind or locale sort would put "a" first.
    EXPECT_EQ(*fs.list(dir.path()), (std::vector<std::string>{"B", "Z", "a", "\xC3\xA9"}));
    const auto missing = fs.list(dir.path() / "none");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ErrorKind::notFound);
    EXPECT_EQ(missing.error().message.rfind("can't list ", 0), 0u);
}

TEST(LocalFileSystem, MoveNeverReplacesAndCopyOverwrites) {
    sonvela::test::TempDir dir;
    auto fs = quickFs();
    put(dir.path() / "a", "a");
    put(dir.path() / "b", "b");
    // A plain POSIX rename would silently replace b, so move has to refuse an existing target
    // itself.
    const auto moved = fs.move(dir.path() / "a", dir.path() / "b");
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().kind, ErrorKind::io);
    EXPECT_EQ(moved.error().message.rfind("can't move " + (dir.path() / "a").string() + " to " +
                                              (dir.path() / "b").string() + ": ",
                                          0),
              0u);
    EXPECT_EQ(get(dir.path() / "b"), "b");
    // The source survived the refused move, and move creates the missing folders deep and er.
    ASSERT_TRUE(fs.move(dir.path() / "a", dir.path() / "deep" / "er" / "a").ok());
    EXPECT_EQ(get(dir.path() / "deep" / "er" / "a"), "a");

    // The target is read-only and not executable, so copy must both overwrite it and bring over
    // the execute bit of tool.
    fs::permissions(dir.path() / "b", fs::perms::owner_read);
    put(dir.path() / "tool", "#!");
    fs::permissions(dir.path() / "tool", fs::perms::owner_all);
    ASSERT_TRUE(fs.copy(dir.path() / "tool", dir.path() / "b").ok());
    EXPECT_EQ(get(dir.path() / "b"), "#!");
    EXPECT_NE(fs::status(dir.path() / "b").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(LocalFileSystem, LinksAreNotFoldersAndAppendAdds) {
    sonvela::test::TempDir dir;
    auto fs = quickFs();
    fs::create_directory(dir.path() / "real");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    EXPECT_TRUE(fs.isFolder(dir.path() / "real"));
    EXPECT_FALSE(fs.isFolder(dir.path() / "link"));
    EXPECT_TRUE(fs.exists(dir.path() / "link"));
    // std::filesystem::exists follows links and would say false here; this exists counts the link
    // itself.
    EXPECT_TRUE(fs.exists(dir.path() / "dangling"));
    ASSERT_TRUE(fs.append(dir.path() / "log", "one\n").ok());
    ASSERT_TRUE(fs.append(dir.path() / "log", "two\n").ok());
    EXPECT_EQ(get(dir.path() / "log"), "one\ntwo\n");
}

TEST(LocalFileSystem, WritabilityProbe) {
    sonvela::test::TempDir dir;
    auto fs = quickFs();
    EXPECT_TRUE(fs.checkWritable(dir.path()).ok());
    EXPECT_TRUE(fs.list(dir.path())->empty()) << "the probe cleans up after itself";
    const auto missing = fs.checkWritable(dir.path() / "none");
    ASSERT_FALSE(missing.ok());
    // A folder that isn't there is notWritable, while one that exists but denies access is
    // needsElevation, as checked below.
    EXPECT_EQ(missing.error().kind, ErrorKind::notWritable);
    // Root bypasses permission bits, so the denied case can't be staged. The checks that hold for
    // any user come before the skip.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    fs::create_directory(dir.path() / "ro");
    fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    const auto denied = fs.checkWritable(dir.path() / "ro");
    ASSERT_FALSE(denied.ok());
    EXPECT_EQ(denied.error().kind, ErrorKind::needsElevation);
    EXPECT_EQ(
        denied.error().message.rfind((dir.path() / "ro").string() + " can't be changed by this user: ", 0),
        0u);
    fs::permissions(dir.path() / "ro", fs::perms::owner_all);
}

} // namespace
} // namespace swapkeeper
