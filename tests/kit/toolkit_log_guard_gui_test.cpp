// The GUI tests' own guard: a warning or critical of the toolkit fails the test that caused it, with
// the toolkit's text; what the toolkit says at lower levels, or other libraries' warnings, do not.

#include "support/toolkit_log_guard.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

void askForTheMappingOfNoWidget() {
    // A real misuse: GTK answers with "gtk_widget_get_mapped: assertion 'GTK_IS_WIDGET (widget)' failed".
    (void)gtk_widget_get_mapped(nullptr);
}

void unrefNoObject() {
    g_object_unref(nullptr);
}

void warnInGdk() {
    // GTK's own warnings come through the structured log, as this one does.
    g_log_structured("Gdk", G_LOG_LEVEL_WARNING, "MESSAGE", "a window of no size");
}

void criticalInAtk() {
    g_log("Atk", G_LOG_LEVEL_CRITICAL, "atk_state_set_contains_state: assertion failed");
}

} // namespace

TEST(ToolkitLogGuard, AWarningOrCriticalOfTheToolkitFailsTheRunningTest) {
    const sonvela::test::QuietToolkitLog quiet;
    EXPECT_NONFATAL_FAILURE(askForTheMappingOfNoWidget(),
                            "Gtk-CRITICAL: gtk_widget_get_mapped: assertion 'GTK_IS_WIDGET (widget)' failed");
    EXPECT_NONFATAL_FAILURE(unrefNoObject(), "GLib-GObject-CRITICAL: g_object_unref");
    EXPECT_NONFATAL_FAILURE(warnInGdk(), "Gdk-WARNING: a window of no size");
    EXPECT_NONFATAL_FAILURE(criticalInAtk(), "Atk-CRITICAL: atk_state_set_contains_state");
}

TEST(ToolkitLogGuard, LowerLevelsAndOtherLibrariesPassThrough) {
    const sonvela::test::QuietToolkitLog quiet;
    // Each would fail this test if the guard took it.
    g_log("Gtk", G_LOG_LEVEL_MESSAGE, "a message");
    g_log("Gtk", G_LOG_LEVEL_DEBUG, "a debug line");
    g_log("Pango", G_LOG_LEVEL_WARNING, "a warning of a library that is not guarded");
    g_log("GtkNotQuite", G_LOG_LEVEL_CRITICAL, "a domain that only starts like a guarded one");
}
