#pragma once

namespace swapkeeper {

/// How a run of the apply tool ended.
enum class Outcome : int {
    updated = 0,
    unconfirmed = 1,
    rolledBack = 2,
    nothingToDo = 3,
    appStillRunning = 4,
    busy = 5,
    failed = 6,
    refused = 7,
};

/// The log text of an outcome ("failed" for a value outside the table).
const char* outcomeName(Outcome outcome);
/// The process exit code of an outcome (2 for a value outside the table).
int exitCodeOf(Outcome outcome);

/// Exit code of a command-line error; never an outcome.
constexpr int kUsageExitCode = 64;

} // namespace swapkeeper
