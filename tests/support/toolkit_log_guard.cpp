/*
 * Receives GLib's structured log messages and turns the serious ones from the guarded libraries
 * into test failures. guardWriter asks guardedText whether a message counts, then fails the
 * running test or, when none runs, keeps the text for toolkitMessagesOutsideTests. Printing is
 * decided afterwards from the number of living QuietToolkitLog objects, so a quiet message is
 * still judged.
 */
#include "support/toolkit_log_guard.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string_view>

namespace sonvela::test {
namespace {

constexpr std::array<std::string_view, 5> kGuardedDomains = {"Gtk", "Gdk", "GLib-GObject", "GLib", "Atk"};

// A count rather than a flag, so an inner quiet scope that ends does not bring printing back for
// an outer one.
std::atomic<int> quietScopes{0};

std::mutex& outsideMutex() {
    static std::mutex mutex;
    return mutex;
}

// Created on first use, so it is ready even for a message logged during static initialisation.
// Hold outsideMutex while touching it.
std::vector<std::string>& outsideMessages() {
    static std::vector<std::string> messages;
    return messages;
}

// The level is a set of bits that may carry extra flags, so each is tested by mask, gravest first;
// guardedText has already ruled out anything below a warning.
const char* levelName(GLogLevelFlags level) {
    if (level & G_LOG_LEVEL_ERROR)
        return "ERROR";
    if (level & G_LOG_LEVEL_CRITICAL)
        return "CRITICAL";
    return "WARNING";
}

// "Gtk-CRITICAL: gtk_widget_get_mapped: assertion 'GTK_IS_WIDGET (widget)' failed", or empty when
// the message is not one the tests fail on.
std::string guardedText(GLogLevelFlags level, const GLogField* fields, gsize count) {
    if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)))
        return {};
    std::string_view domain;
    std::string_view message;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key = fields[i].key;
        // A length of -1 marks a text; other values are binary and never a domain or a message.
        if (fields[i].length != -1 || !fields[i].value)
            continue;
        if (key == "GLIB_DOMAIN")
            domain = static_cast<const char*>(fields[i].value);
        else if (key == "MESSAGE")
            message = static_cast<const char*>(fields[i].value);
    }
    bool guarded = false;
    for (const auto name : kGuardedDomains)
        guarded = guarded || domain == name;
    // A message without a domain ends here too, since the empty name matches none in the list.
    if (!guarded)
        return {};
    return std::string(domain) + "-" + levelName(level) + ": " + std::string(message);
}

GLogWriterOutput guardWriter(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    if (const std::string text = guardedText(level, fields, count); !text.empty()) {
        if (::testing::UnitTest::GetInstance()->current_test_info()) {
            ADD_FAILURE() << "the toolkit logged " << text;
        } else {
            std::lock_guard lock(outsideMutex());
            outsideMessages().push_back(text);
        }
    }
    // Reporting the message as handled tells GLib that nothing more is to be done, so it is not
    // printed.
    if (quietScopes.load() > 0)
        return G_LOG_WRITER_HANDLED;
    return g_log_writer_default(level, fields, count, data);
}

} // namespace

void installToolkitLogGuard() {
    g_log_set_writer_func(guardWriter, nullptr, nullptr);
}

std::vector<std::string> toolkitMessagesOutsideTests() {
    std::lock_guard lock(outsideMutex());
    // The copy is made before the lock is released, so the caller's list is unaffected by later
    // messages.
    return outsideMessages();
}

QuietToolkitLog::QuietToolkitLog() {
    ++quietScopes;
}

QuietToolkitLog::~QuietToolkitLog() {
    --quietScopes;
}

} // namespace sonvela::test
