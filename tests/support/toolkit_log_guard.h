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

/// While one lives, an outside screen reader is walking the program's accessible tree through the
/// accessibility bridge. The bridge keeps every accessible it has handed out, and asks the ones whose
/// widgets have gone again on each later walk; GTK answers those with the few criticals listed in
/// toolkit_log_guard.cpp. Only those, and only then, are counted instead of failing the test.
class OutsideReaderWalk {
public:
    OutsideReaderWalk();
    ~OutsideReaderWalk();
    OutsideReaderWalk(const OutsideReaderWalk&) = delete;
    OutsideReaderWalk& operator=(const OutsideReaderWalk&) = delete;
};

/// While one lives, log messages are judged as ever but not printed: for the guard's own tests,
/// whose made-up criticals would otherwise stand in the run's output among real ones.
class QuietToolkitLog {
public:
    QuietToolkitLog();
    ~QuietToolkitLog();
    QuietToolkitLog(const QuietToolkitLog&) = delete;
    QuietToolkitLog& operator=(const QuietToolkitLog&) = delete;
};

/// How many of the bridge's criticals came during outside walks.
int bridgeCriticalsDuringWalks();

} // namespace sonvela::test
