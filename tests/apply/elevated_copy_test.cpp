/*
 * Checks that copyUserFile copies a regular file in full to a name not yet taken, and refuses
 * links, FIFOs, devices and folders without leaving anything at the target.
 */
#include "apply/elevated_copy.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace swapkeeper::test {
namespace {

namespace fs = std::filesystem;

TEST(ElevatedCopy, CopiesARegularFile) {
    sonvela::test::TempDir temp;
    std::ofstream(temp.path() / "package.zip", std::ios::binary) << std::string(200000, 'p');
    ASSERT_TRUE(copyUserFile(temp.path() / "package.zip", temp.path() / "copy.zip"));
    EXPECT_EQ(fs::file_size(temp.path() / "copy.zip"), 200000u);
    // The destination is never overwritten.
    EXPECT_FALSE(copyUserFile(temp.path() / "package.zip", temp.path() / "copy.zip"));
}

TEST(ElevatedCopy, RefusesLinksFifosDevicesAndFolders) {
    sonvela::test::TempDir temp;
    std::ofstream(temp.path() / "real.zip") << "zip";
    // The link leads to a good file, so its target is no reason for the refusal.
    fs::create_symlink(temp.path() / "real.zip", temp.path() / "link.zip");
    ASSERT_EQ(::mkfifo((temp.path() / "fifo.zip").c_str(), 0600), 0);
    // Reading /dev/zero never comes to an end, so a device has to be turned away by its type
    // before copying.
    const std::vector<fs::path> sources = {temp.path() / "link.zip", temp.path() / "fifo.zip", "/dev/zero",
                                           temp.path()};
    int n = 0;
    for (const auto& source : sources) {
        SCOPED_TRACE(source.string());
        // A fresh name each time, so an existing target can't be the reason for a refusal.
        const auto target = temp.path() / ("out" + std::to_string(n++));
        auto copied = copyUserFile(source, target); // a FIFO without a writer must not block
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().kind, ErrorKind::unsafePackage);
        EXPECT_FALSE(fs::exists(target));
    }
}

} // namespace
} // namespace swapkeeper::test
