/*
 * Feeds option sets to an Updater and checks either the one configuration error it keeps or the
 * state it derives. A valid option set is built first, and each case then spoils one part of it,
 * so the expected message can come from that part alone. The last test leaves the paths out and
 * compares what the updater fills in with the location of the running module.
 */
#include "swapkeeper/updater.h"

#include <gtest/gtest.h>

namespace swapkeeper {
namespace {

// Must stay valid as a whole: a second bad field here could be reported in place of the one a test
// spoils.
UpdaterOptions goodOptions() {
    UpdaterOptions options;
    options.appId = "sonvela";
    options.currentVersion = "0.4.10";
    options.publicKeys = {base64Encode(Bytes(32, 1))};
    options.installFolder = "/opt/sonvela";
    options.executable = "bin/sonvela";
    options.userWorkspace = "/home/u/ws";
    return options;
}

// Turns the optional error into text, with "ok" for none, so one string comparison covers both
// outcomes.
std::string errorOf(const UpdaterOptions& options) {
    Updater updater(options);
    return updater.configError() ? updater.configError()->message : "ok";
}

TEST(Updater, KeepsTheFirstConfigurationError) {
    EXPECT_EQ(errorOf(UpdaterOptions{}), "appId \"\" is not [a-z0-9][a-z0-9._-]{0,63}");
    EXPECT_EQ(errorOf(goodOptions()), "ok");
    auto options = goodOptions();
    options.currentVersion = "one";
    EXPECT_EQ(errorOf(options), "currentVersion \"one\" is not a valid version");
    options = goodOptions();
    // The first key is good and the second is a byte short, which shows that checking goes past
    // the first key and that the message quotes the offending one.
    options.publicKeys = {base64Encode(Bytes(32, 1)), base64Encode(Bytes(31, 1))};
    EXPECT_EQ(errorOf(options),
              "public key \"" + base64Encode(Bytes(31, 1)) + "\" is not 32 bytes of base64");
    options.publicKeys.clear();
    EXPECT_EQ(errorOf(options), "no public keys: the updater can't verify anything");
    options = goodOptions();
    options.executable = "../bin/sonvela";
    EXPECT_EQ(errorOf(options), "the executable must be inside the install folder");
    options.executable = "/usr/bin/sonvela";
    EXPECT_EQ(errorOf(options), "the executable must be inside the install folder");
    for (const char* bad : {"", "/data", "data/", "../data", "a:b"}) {
        options = goodOptions();
        options.preserve = {bad};
        EXPECT_EQ(errorOf(options), std::string("preserve path \"") + bad +
                                        "\" must be relative and inside the install folder");
    }
    options = goodOptions();
    // A ".." that stays inside the folder is accepted and resolved, so "a/../b" is kept as "b",
    // whereas "../data" above is refused.
    options.preserve = {"data", "data/cache", "a/../b"};
    Updater updater(options);
    EXPECT_FALSE(updater.configError());
    EXPECT_EQ(updater.state().preserve, (std::vector<std::string>{"data", "data/cache", "b"}));
    // The preserve list from above is still set, and that is what the bundle layout rejects.
    options.layout = LayoutKind::bundle;
    options.installFolder = "/Apps/Sonvela.app";
    EXPECT_EQ(errorOf(options), "preserve is for the folder layout: a macOS bundle must not hold user data");
}

TEST(Updater, DerivesWhatIsNotGiven) {
    auto options = goodOptions();
    options.installFolder.clear();
    options.executable.clear();
    options.userWorkspace.clear();
    Updater updater(options);
    // The message is read only when the expectation fails, so the empty optional isn't
    // dereferenced on success.
    EXPECT_FALSE(updater.configError()) << updater.configError()->message;
    const auto& state = updater.state();
    EXPECT_EQ(state.options.installFolder, modulePath().parent_path());
    EXPECT_EQ(state.executable, modulePath().filename());
    EXPECT_EQ(state.helper, "swapkeeper-apply");
    EXPECT_EQ(state.layout.folder, modulePath().parent_path() / ".swapkeeper");
    EXPECT_EQ(state.trustedKeys.size(), 1u);
    EXPECT_FALSE(state.userWorkspace.empty());
    // The ".app" ending matches in either case, and a path with no bundle in it gives an empty
    // path.
    EXPECT_EQ(bundleRoot("/Apps/Tool.APP/Contents/MacOS/tool"), "/Apps/Tool.APP");
    EXPECT_EQ(bundleRoot("/usr/bin/tool"), "");
    EXPECT_EQ(defaultPlatforms(), std::vector<std::string>{"linux-x64"});
}

} // namespace
} // namespace swapkeeper
