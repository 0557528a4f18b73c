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

/// While one lives, log messages are judged as ever but not printed: for the guard's own tests,
/// whose made-up criticals would otherwise stand in the run's output among real ones.
class QuietToolkitLog {
public:
    QuietToolkitLog();
    ~QuietToolkitLog();
    QuietToolkitLog(const QuietToolkitLog&) = delete;
    QuietToolkitLog& operator=(const QuietToolkitLog&) = delete;
};

} // namespace sonvela::test
