#pragma once
// Crash capture: on a fatal signal the handler writes an envelope prepared in advance into this run's
// folder, using only async-signal-safe calls, then lets the signal end the process. The next start
// sends it.

#include <cstddef>
#include <filesystem>
#include <string>

namespace sonvela::report {

/// The fatal signals we capture.
inline constexpr int kCrashSignals[] = {11 /*SIGSEGV*/, 6 /*SIGABRT*/, 7 /*SIGBUS*/, 8 /*SIGFPE*/,
                                        4 /*SIGILL*/};

/// Installs the handlers; `file` is where a crash envelope is written.
void installCrashHandler(const std::filesystem::path& file);
/// Replaces the prepared envelopes (one per signal, in kCrashSignals order); the set before is freed.
void setCrashEnvelopes(const std::string (&texts)[5]);
/// Puts the previous handlers back.
void uninstallCrashHandler();

/// The signal's name ("SIGSEGV") and a short description.
const char* signalName(int signal);
const char* signalDescription(int signal);

} // namespace sonvela::report
