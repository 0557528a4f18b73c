// Runs inside a private D-Bus session with an unlocked keyring (with-keyring).
#include "auth/refresh_token_store.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

namespace sonvela::auth {
namespace {

// Looks the token up with a separate program, so the check doesn't depend on the store's own
// reading code. It finds an entry only if the store saved it under these same two attributes. No
// match, or a pipe that didn't open, gives an empty string.
std::string secretTool(const std::string& target) {
    // The target is UTF-8, whatever locale the test runs in.
    const std::string command =
        "LC_ALL=C.UTF-8 secret-tool lookup target '" + target + "' user refresh_token 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 256> buffer{};
    // fgets returns at most 255 characters at a time, so longer output is joined from several
    // reads.
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()))
        out += buffer.data();
    return out;
}

TEST(KeyringTokenStore, StoresReplacesReadsAndDeletesInTheSecretService) {
    auto store = makeSystemTokenStore();
    const std::string target = "Sonvela Desktop (lokál)";
    const std::string other = "Sonvela Desktop";
    // Clears what an earlier run may have left, so the absence check below is meaningful.
    store->deleteStoredRefreshToken(target);
    EXPECT_FALSE(store->readStoredRefreshToken(target));

    ASSERT_TRUE(store->storeRefreshToken(target, "first-token"));
    ASSERT_TRUE(store->storeRefreshToken(target, "second-token"));
    // This name is the beginning of the other one, so the reads below also prove that targets are
    // matched whole.
    ASSERT_TRUE(store->storeRefreshToken(other, "production-token"));
    EXPECT_EQ(store->readStoredRefreshToken(target), "second-token");
    EXPECT_EQ(store->readStoredRefreshToken(other), "production-token");
    EXPECT_EQ(secretTool(target), "second-token") << "the token is in the keyring itself";

    // A new store object (a later run) finds it again.
    EXPECT_EQ(makeSystemTokenStore()->readStoredRefreshToken(target), "second-token");

    store->deleteStoredRefreshToken(target);
    // Deleting an entry that is already gone must do no harm.
    store->deleteStoredRefreshToken(target);
    EXPECT_FALSE(store->readStoredRefreshToken(target));
    EXPECT_EQ(secretTool(target), "");
    EXPECT_EQ(store->readStoredRefreshToken(other), "production-token");
}

} // namespace
} // namespace sonvela::auth
