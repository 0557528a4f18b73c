#include "auth/refresh_token_store.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sonvela::auth {
namespace {

TEST(MemoryTokenStore, KeepsOneTokenPerTarget) {
    MemoryTokenStore store;
    EXPECT_FALSE(store.readStoredRefreshToken("a"));
    EXPECT_TRUE(store.storeRefreshToken("a", ""));
    EXPECT_EQ(store.readStoredRefreshToken("a"), "") << "an empty token is present, not missing";
    store.storeRefreshToken("a", "one");
    store.storeRefreshToken("a", "two");
    store.storeRefreshToken("Sonvela Desktop (lokál)", "three");
    EXPECT_EQ(store.readStoredRefreshToken("a"), "two");
    EXPECT_EQ(store.readStoredRefreshToken("Sonvela Desktop (lokál)"), "three");
    store.deleteStoredRefreshToken("a");
    store.deleteStoredRefreshToken("a");
    EXPECT_FALSE(store.readStoredRefreshToken("a"));
}

TEST(SystemTokenStore, WithoutASecretServiceKeepsTheTokenForTheRunAndSaysSoOnce) {
    // No session bus to reach, and no display to start one from.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sonvela-test-bus", 1);
    unsetenv("DISPLAY");
    test::LogCapture log;
    auto store = makeSystemTokenStore();
    EXPECT_TRUE(store->storeRefreshToken("Sonvela Desktop (tests)", "kept-in-memory"));
    EXPECT_TRUE(store->storeRefreshToken("Sonvela Desktop (tests)", "replaced"));
    EXPECT_EQ(store->readStoredRefreshToken("Sonvela Desktop (tests)"), "replaced");
    store->deleteStoredRefreshToken("Sonvela Desktop (tests)");
    EXPECT_FALSE(store->readStoredRefreshToken("Sonvela Desktop (tests)"));
    int notices = 0;
    for (const auto& line : log.lines()) {
        if (line.find("auth: no Secret Service") != std::string::npos)
            ++notices;
        EXPECT_EQ(line.find("kept-in-memory"), std::string::npos);
    }
    EXPECT_EQ(notices, 1);
}

} // namespace
} // namespace sonvela::auth
