// Whether a screen reader runs, as the desktop's accessibility status says (the session bus of
// with-a11y-bus carries it, as a desktop's does): followed from the start and through every change,
// without the caller ever waiting.

#include "a11y/screen_reader_status.h"
#include "support/wx_test_app.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sets the status as a screen reader does when it starts and stops.
bool setScreenReaderEnabled(bool enabled) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "ScreenReaderEnabled", g_variant_new_boolean(enabled)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply)
        g_variant_unref(reply);
    g_clear_error(&error);
    g_object_unref(bus);
    return reply != nullptr;
}

} // namespace

TEST(ScreenReaderStatus, FollowsTheDesktopsAccessibilityStatus) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || !setScreenReaderEnabled(false))
        GTEST_SKIP() << "no accessibility bus (run under with-a11y-bus from the shared test tools)";
    {
        sonvela::a11y::ScreenReaderStatus status;
        EXPECT_FALSE(status.running()) << "nothing is known before the answer";
        ASSERT_TRUE(setScreenReaderEnabled(true));
        EXPECT_TRUE(sonvela::test::pumpUntil([&] { return status.running(); }));
        ASSERT_TRUE(setScreenReaderEnabled(false));
        EXPECT_TRUE(sonvela::test::pumpUntil([&] { return !status.running(); }));
    }
    // Already on when the program starts.
    ASSERT_TRUE(setScreenReaderEnabled(true));
    sonvela::a11y::ScreenReaderStatus late;
    EXPECT_TRUE(sonvela::test::pumpUntil([&] { return late.running(); }));
    setScreenReaderEnabled(false);
}

TEST(ScreenReaderStatus, GoingBeforeTheAnswerIsSafe) {
    // The answer arrives after the status is gone and finds nothing to tell.
    for (int i = 0; i < 20; ++i)
        sonvela::a11y::ScreenReaderStatus gone;
    sonvela::test::pumpPending();
}
