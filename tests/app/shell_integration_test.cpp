/*
 * Runs registerWithShell on a desktop entry in a temporary data folder and checks when the version
 * line is rewritten: only if the entry exists and its Path names the folder passed in.
 */
#include "app/shell_integration.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace sonvela::app {
namespace fs = std::filesystem;

namespace {
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST(ShellIntegration, VersionIsRecordedOnlyWhenTheEntryNamesThisFolder) {
    test::TempDir home;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    const auto install = home.path() / "install";
    fs::create_directories(install);
    fs::create_directories(home.path() / "applications");
    const auto entry = home.path() / "applications" / "sonvela.desktop";

    app::registerWithShell(install, "0.4.10"); // no entry: nothing is created
    EXPECT_FALSE(fs::exists(entry));

    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // next call reads it. Path ends in a slash that install lacks, and the two still count as one
    // folder.
    std::ofstream(entry) << "[Desktop Entry]\nName=Sonvela\nX-Sonvela-Version=0.4.9\nPath="
                         << install.string() << "/\n";
    app::registerWithShell(install, "0.4.10");
    const auto text = slurp(entry);
    EXPECT_NE(text.find("X-Sonvela-Version=0.4.10\n"), std::string::npos);
    EXPECT_EQ(text.find("0.4.9"), std::string::npos);
    EXPECT_NE(text.find("Name=Sonvela\n"), std::string::npos);

    app::registerWithShell(home.path(), "9.9.9"); // another folder: the entry keeps its version
    EXPECT_EQ(slurp(entry).find("9.9.9"), std::string::npos);
}

} // namespace sonvela::app
