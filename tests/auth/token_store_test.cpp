/*
 * Exercises the in-memory token store directly, then the system store with a session bus address
 * nobody answers, so that it has to fall back to memory. The same store, read and delete calls are
 * replayed on the fallback while its log lines and the sentences given to its callback are
 * collected. The last test takes the sorting step alone: hand-made GLib errors go into
 * keyringTroubleOf, and the two kinds of trouble it yields go into notRememberedText for the
 * wording the member sees.
 */
#include "auth/keyring_trouble.h"
#include "auth/refresh_token_store.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace sonvela::auth {
namespace {

TEST(MemoryTokenStore, KeepsOneTokenPerTarget) {
    MemoryTokenStore store;
    EXPECT_FALSE(store.readStoredRefreshToken("a"));
    // The stored value may be empty, so a reader has to tell "no value" from an empty string
    // instead of testing for emptiness.
    EXPECT_TRUE(store.storeRefreshToken("a", ""));
    EXPECT_EQ(store.readStoredRefreshToken("a"), "") << "an empty token is present, not missing";
    store.storeRefreshToken("a", "one");
    store.storeRefreshToken("a", "two");
    store.storeRefreshToken("Sonvela Desktop (lokál)", "three");
    EXPECT_EQ(store.readStoredRefreshToken("a"), "two");
    EXPECT_EQ(store.readStoredRefreshToken("Sonvela Desktop (lokál)"), "three");
    store.deleteStoredRefreshToken("a");
    // The second delete finds nothing under the target and must pass without trouble, so callers
    // needn't check first.
    store.deleteStoredRefreshToken("a");
    EXPECT_FALSE(store.readStoredRefreshToken("a"));
}

TEST(SystemTokenStore, WithoutASecretServiceKeepsTheTokenForTheRunAndSaysSoOnce) {
    // No session bus to reach, and no display to start one from.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sonvela-test-bus", 1);
    unsetenv("DISPLAY");
    // The capture starts before the store exists, so a notice logged as early as the store's
    // construction is counted too.
    test::LogCapture log;
    std::vector<std::string> told;
    // The callback keeps a reference to told, so told is declared before the store and outlives
    // it.
    auto store = makeSystemTokenStore([&told](const std::string& sentence) { told.push_back(sentence); });
    EXPECT_TRUE(store->storeRefreshToken("Sonvela Desktop (tests)", "kept-in-memory"));
    EXPECT_TRUE(store->storeRefreshToken("Sonvela Desktop (tests)", "replaced"));
    EXPECT_EQ(store->readStoredRefreshToken("Sonvela Desktop (tests)"), "replaced");
    store->deleteStoredRefreshToken("Sonvela Desktop (tests)");
    EXPECT_FALSE(store->readStoredRefreshToken("Sonvela Desktop (tests)"));
    int notices = 0;
    for (const auto& line : log.lines()) {
        if (line.find("auth: no Secret Service") != std::string::npos)
            ++notices;
        // The token itself must not reach the log, whichever line mentions the failure.
        EXPECT_EQ(line.find("kept-in-memory"), std::string::npos);
    }
    // Two stores, two reads and a delete all went to the fallback, yet only one notice may come of
    // them.
    EXPECT_EQ(notices, 1);
    // Comparing with a one-element list checks the count and the wording together: a second
    // sentence would fail it as surely as a wrong one.
    EXPECT_EQ(told, std::vector<std::string>{notRememberedText(KeyringTrouble::Unavailable)})
        << "the member hears it once, at the first token kept in memory";
}

TEST(SystemTokenStore, ACancelledKeyringPromptIsToldAsTheMembersChoice) {
    // The test owns these errors and frees them below, so keyringTroubleOf may only look at them
    // and must not free them.
    GError* cancelled = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "cancelled");
    GError* locked = g_error_new_literal(SECRET_ERROR, SECRET_ERROR_IS_LOCKED, "locked");
    GError* noService = g_error_new_literal(G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, "no service");
    EXPECT_EQ(keyringTroubleOf(nullptr), KeyringTrouble::Cancelled) << "a dismissed prompt names no error";
    EXPECT_EQ(keyringTroubleOf(cancelled), KeyringTrouble::Cancelled);
    EXPECT_EQ(keyringTroubleOf(locked), KeyringTrouble::Cancelled);
    EXPECT_EQ(keyringTroubleOf(noService), KeyringTrouble::Unavailable);
    g_error_free(cancelled);
    g_error_free(locked);
    g_error_free(noService);

    // A keyring that answered but saved nothing, because its prompt (to unlock it or to make a first
    // keyring) was dismissed, is the member's choice too, also when its error comes by name only.
    struct Case {
        const char* name;
        GError* error;
        KeyringTrouble trouble;
    };
    // Neither the domain nor the code decides alone: G_IO_ERROR holds both a cancelled prompt
    // (Cancelled) and a missing bus (Unavailable), and G_DBUS_ERROR splits the same way between an
    // unknown object and no reply. The rows marked "by name" start from a D-Bus error name, so
    // they must be sorted right however GLib maps that name to a domain and code.
    const Case cases[] = {
        {"no keyring made", g_error_new_literal(SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT, "no collection"),
         KeyringTrouble::Cancelled},
        {"no such object on the bus", g_error_new_literal(G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "none"),
         KeyringTrouble::Cancelled},
        {"locked, by name",
         g_dbus_error_new_for_dbus_error("org.freedesktop.Secret.Error.IsLocked", "locked"),
         KeyringTrouble::Cancelled},
        {"no such object, by name",
         g_dbus_error_new_for_dbus_error("org.freedesktop.Secret.Error.NoSuchObject", "none"),
         KeyringTrouble::Cancelled},
        {"nobody owns the name", g_error_new_literal(G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, "none"),
         KeyringTrouble::Unavailable},
        {"no reply", g_error_new_literal(G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, "timeout"),
         KeyringTrouble::Unavailable},
        {"no session bus", g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no bus"),
         KeyringTrouble::Unavailable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keyringTroubleOf(c.error), c.trouble) << c.name;
        // Each row's error is freed once here, after its only use.
        g_error_free(c.error);
    }

    EXPECT_EQ(notRememberedText(KeyringTrouble::Cancelled),
              "Your sign-in won't be remembered after Sonvela closes: the keyring's prompt was cancelled, so "
              "it couldn't be saved. You'll sign in again next time.");
    EXPECT_EQ(notRememberedText(KeyringTrouble::Unavailable),
              "Your sign-in won't be remembered after Sonvela closes: no keyring answered, so it couldn't be "
              "saved. You'll sign in again next time.");
}

} // namespace
} // namespace sonvela::auth
