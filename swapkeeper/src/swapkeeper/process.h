#pragma once

#include "swapkeeper/command_line.h"
#include "swapkeeper/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swapkeeper {

/// What startProcess starts.
struct LaunchSpec {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    /// Empty: the caller's current folder.
    std::filesystem::path workingFolder;
    /// Set on top of the caller's environment.
    EnvironmentOverrides environment;
    /// No terminal: standard input and output go to /dev/null.
    bool hideWindow = false;
    /// A session of its own, so the child outlives the caller's terminal and process group.
    bool detach = false;
};

/// A started child: its id and a pidfd to wait on.
class ProcessHandle {
public:
    ProcessHandle() = default;
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    /// The exit code once the process has ended within the time-out (128 + signal for a kill).
    std::optional<std::uint32_t> wait(std::int64_t timeoutMs);
    std::optional<std::uint32_t> exitCode() { return wait(0); }
    /// Asks the process to end (SIGKILL); false when the request was refused.
    bool terminate();
    ProcessIdentity identity() const { return m_identity; }
    std::uint32_t pid() const { return m_identity.pid; }

private:
    friend Result<ProcessHandle> startProcess(const LaunchSpec& spec);
    void closeHandle();

    ProcessIdentity m_identity;
    int m_pidfd = -1;
    std::optional<std::uint32_t> m_exitCode;
};
using Process = ProcessHandle;

/// Starts a program with posix_spawn; no descriptor of ours leaks into it (all are close-on-exec).
Result<ProcessHandle> startProcess(const LaunchSpec& spec);
/// True when the identified process is gone (a zombie counts as gone) or ends within the time.
bool waitForExit(const ProcessIdentity& identity, std::int64_t timeoutMs);
inline bool waitForProcessExit(const ProcessIdentity& identity, std::int64_t timeoutMs) {
    return waitForExit(identity, timeoutMs);
}
/// Ids of the other processes whose program lies in the folder or below it.
std::vector<std::uint32_t> findProcessesRunningFrom(const std::filesystem::path& folder);
inline std::vector<std::uint32_t> processesInFolder(const std::filesystem::path& folder) {
    return findProcessesRunningFrom(folder);
}
/// The variable's value (also when empty), removed from this process's environment. Call it
/// before any thread starts: the environment is not safe to change while others read it.
std::optional<std::string> takeEnvironmentVariable(std::string_view name);
/// This platform has no administrator prompt: always launch-failed.
Result<ProcessIdentity> runAsAdministrator(const std::filesystem::path& program,
                                           const std::vector<std::string>& arguments,
                                           const std::filesystem::path& workingFolder);

} // namespace swapkeeper
