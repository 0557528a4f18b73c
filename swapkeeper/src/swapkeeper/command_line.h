#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swapkeeper {

/// A process named by its id and start time, so a reused id is never taken for the old process.
struct ProcessIdentity {
    std::uint32_t pid = 0;
    /// Start time in clock ticks after boot (/proc); 0 when it is not recorded.
    std::uint64_t startTime = 0;
    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};
using ProcessRef = ProcessIdentity;

/// Environment overrides: (name, value) pairs, applied in order.
using EnvironmentOverrides = std::vector<std::pair<std::string, std::string>>;

/// The argument as a command line shows it (quoted when it holds blanks or quotes).
std::string quoteArgument(std::string_view argument);
/// The program in double quotes and every argument quoted, for logs.
std::string buildCommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments);
/// The name part of a NAME=VALUE entry.
std::string_view variableName(std::string_view entry);
/// The caller's environment with the overrides applied, sorted by name.
std::vector<std::string> environmentBlock(const EnvironmentOverrides& overrides);
/// The start time of a process from /proc; 0 when it cannot be read.
std::uint64_t processStartTime(std::uint32_t pid);
ProcessIdentity currentProcessIdentity();
inline ProcessIdentity currentProcess() {
    return currentProcessIdentity();
}
/// The running program's file; empty when it cannot be read.
std::filesystem::path modulePath();
/// A wait in milliseconds bounded to 0 .. 2^32 - 2, so no wait is endless.
std::uint32_t clampTimeout(std::int64_t milliseconds);

} // namespace swapkeeper
