#pragma once
// One default logger for the whole program: a rotating file plus, while a debugger is attached,
// standard error. Every message starts with its area word and a colon ("api: ", "auth: ").

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace sonvela {

inline constexpr std::size_t kLogFileBytes = 5 * 1024 * 1024;
inline constexpr std::size_t kLogRotatedFiles = 3;
inline constexpr const char* kLogPattern = "%Y-%m-%d %H:%M:%S.%e [%l] %v";

/// Builds the default logger writing `<folder>/<name>.log`. A folder that cannot be made or a file
/// that cannot be opened leaves file logging off for the run, and the reason comes back.
std::optional<std::string> initLogging(const std::filesystem::path& folder, const std::string& name);

/// At most `limit` bytes of the end of the log (current file and the one before), from a line start.
std::string readLogTail(std::size_t limit);

/// True while a debugger is tracing this process.
bool debuggerAttached();

} // namespace sonvela
