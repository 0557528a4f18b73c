/*
 * Tests the file wrapper on real temporary folders: how failures to open are worded, exact reads
 * at an offset, ownership of the descriptor, creating folders, and how system error codes become
 * error kinds. Messages are compared as text, so a change of wording in the code shows up here.
 */
#include "swapkeeper/file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>

namespace swapkeeper {
namespace {

TEST(File, OpenFailuresAreWordedWithTheirKind) {
    sonvela::test::TempDir dir;
    const auto missing = dir.path() / "swapkeeper.json";
    const auto opened = File::open(missing, File::Mode::read);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, ErrorKind::notFound);
    EXPECT_EQ(opened.error().message, "can't open " + missing.string() + ": No such file or directory (2)");

    std::ofstream(dir.path() / "there") << "x";
    // createNew must refuse a file that is already there. The message says "create" rather than
    // "open", and the kind is the general io.
    const auto existing = File::open(dir.path() / "there", File::Mode::createNew);
    ASSERT_FALSE(existing.ok());
    EXPECT_EQ(existing.error().kind, ErrorKind::io);
    EXPECT_EQ(existing.error().message.rfind("can't create ", 0), 0u);
}

TEST(File, DescriptorsAreCloseOnExecAndReadsAreExact) {
    sonvela::test::TempDir dir;
    auto file = File::open(dir.path() / "f", File::Mode::createOrTruncate);
    ASSERT_TRUE(file.ok());
    // With this flag a program started through exec doesn't inherit the open file.
    EXPECT_NE(::fcntl(file->descriptor(), F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_TRUE(file->write(std::string_view("hello world")).ok());
    ASSERT_TRUE(file->flush().ok());
    EXPECT_EQ(*file->size(), 11u);
    std::array<std::uint8_t, 5> buffer{};
    // Reads bytes 6 to 10 of the 11, whatever the position left by the write.
    ASSERT_TRUE(file->readExact(6, buffer).ok());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "world");
    // From offset 9 only two bytes remain for a buffer of five. That is an error, not a short
    // read.
    const auto beyond = file->readExact(9, buffer);
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error(),
              (UpdateError{ErrorKind::corruptPackage, "unexpected end of " + (dir.path() / "f").string()}));
    File moved = std::move(*file);
    // Moving hands over the descriptor and leaves the source closed, so it isn't closed twice.
    EXPECT_FALSE(file->isOpen());
    EXPECT_TRUE(moved.isOpen());
}

TEST(File, CreateFoldersMakesParentsAndRefusesAFileInTheWay) {
    sonvela::test::TempDir dir;
    EXPECT_TRUE(createFolders(dir.path() / "a" / "b" / "c").ok());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b" / "c"));
    // A folder that already exists counts as success; only something else in its place is an
    // error.
    EXPECT_TRUE(createFolders(dir.path() / "a" / "b").ok());
    std::ofstream(dir.path() / "file") << "x";
    const auto blocked = createFolders(dir.path() / "file");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error(),
              (UpdateError{ErrorKind::io, "can't create folder " + (dir.path() / "file").string() +
                                              ": a file is in the way"}));
}

TEST(File, SystemErrorKinds) {
    // Codes without a kind of their own, here 0 and EIO, fall back to io.
    const std::pair<int, ErrorKind> table[] = {
        {ENOENT, ErrorKind::notFound},
        {EACCES, ErrorKind::notWritable},
        {EROFS, ErrorKind::notWritable},
        {EBUSY, ErrorKind::inUse},
        {ETXTBSY, ErrorKind::inUse},
        {ENOSPC, ErrorKind::diskFull},
        {0, ErrorKind::io},
        {EIO, ErrorKind::io},
    };
    for (const auto& [code, kind] : table)
        EXPECT_EQ(systemError(code, "can't open", "/x").kind, kind) << code;
    EXPECT_EQ(systemMessage(EACCES), "Permission denied (13)");
    EXPECT_EQ(errorKindName(ErrorKind::invalidArgument), std::string("invalid-argument"));
    EXPECT_EQ(errorKindName(ErrorKind::io), std::string("io"));
    // A value outside the enum also gets the name "io" instead of reading past the known names.
    EXPECT_EQ(errorKindName(static_cast<ErrorKind>(99)), std::string("io"));
}

} // namespace
} // namespace swapkeeper
