/*
 * Checks against a real folder that only its owner can enter it and that creating a file there
 * fails when the name is already taken, by a file or by a symbolic link.
 */
#include "platform/private_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace sonvela;

TEST(PrivateFiles, FolderIsPrivateAndFilesAreCreatedExclusively) {
    test::TempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    auto folder = platform::privateFolder("rec");
    ASSERT_TRUE(folder.ok()) << folder.error().details;
    struct stat st {};
    ASSERT_EQ(::stat(folder.value().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const auto file = folder.value() / "a.opus";
    auto fd = platform::createExclusive(file);
    ASSERT_TRUE(fd.ok());
    ::close(fd.value());
    EXPECT_FALSE(platform::createExclusive(file).ok()); // never reopened over an existing file

    const auto link = folder.value() / "link.opus";
    // The target need not exist: an open that followed the link could create a file outside the
    // folder.
    ASSERT_EQ(::symlink("/tmp/elsewhere", link.c_str()), 0);
    EXPECT_FALSE(platform::createExclusive(link).ok());
}
