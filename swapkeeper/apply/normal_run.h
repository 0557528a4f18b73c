#pragma once

#include "apply/apply_host.h"
#include "apply/outcome.h"
#include "swapkeeper/command_line.h"
#include "swapkeeper/file_system.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace swapkeeper {

/// The input of a normal run, from the command line.
struct RunOptions {
    std::filesystem::path workspace;
    std::string id;
    bool repair = false;
    std::optional<ProcessRef> app;
    std::int64_t lockTimeoutMs = 30000;
    std::int64_t pollMs = 100;
};

using ApplyLog = std::function<void(std::string_view)>;

/// Installs one staged update (or, repairing, undoes an interrupted one) in a folder this user
/// may change.
Outcome runNormal(const RunOptions& options, FileSystem& fs, ApplyHost& host, const ApplyLog& log);

} // namespace swapkeeper
