#pragma once
// GUI tests fail on a warning or critical of the toolkit's libraries (GTK, GDK, GObject, GLib, ATK):
// each one is a fault in how our windows are built, laid out or taken down, and GTK only prints it.

#include <string>
#include <vector>

namespace sonvela::test {

/// Takes every log message of the process from here on; call once, before wx starts GTK. A guarded
/// message fails the test that is running with its text; it is printed as before either way.
void installToolkitLogGuard();

/// The guarded messages that came while no test ran (start-up, between tests, shut-down).
std::vector<std::string> toolkitMessagesOutsideTests();

} // namespace sonvela::test
