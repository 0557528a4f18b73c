#pragma once

#include "apply/apply_host.h"
#include "apply/normal_run.h"
#include "apply/outcome.h"
#include "swapkeeper/file_system.h"
#include "swapkeeper/install_description.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace swapkeeper {

/// A check or change of one folder's permissions.
using FolderRule = std::function<Result<Unit>(const std::filesystem::path&)>;

/// The package limits of the administrator run (those of the updater's settings).
struct ElevatedLimits {
    std::uint64_t maxManifestBytes = 1048576;
    std::uint64_t maxPackageBytes = 4294967296ULL;
    std::uint64_t maxExpandedBytes = 17179869184ULL;
    std::uint64_t maxEntries = 200000;
};

/// What the administrator run gets besides the request.
struct ElevatedSettings {
    /// The install to update: where the tool itself lies, never what the request says.
    std::filesystem::path installFolder;
    /// Refuses a folder that users who aren't administrators can change, a link or a non-folder.
    FolderRule checkFolder;
    /// Makes a folder changeable only by administrators.
    FolderRule restrictFolder;
    /// The apply tool's path inside a package, which an update must bring along; empty: not checked.
    std::string helper;
    std::int64_t lockTimeoutMs = 30000;
    std::int64_t pollMs = 100;
    ElevatedLimits limits;
};

/// The administrator side of an install that only administrators may change: checks the request
/// against the install's own description, copies, verifies and unpacks the package in an
/// administrator-only folder, swaps it in under the journal and waits for word from the new
/// version through the hand-off files. With the request's repair flag it only finishes an
/// interrupted attempt. It never starts the app.
Outcome runElevated(const ElevationRequest& request, const std::optional<ProcessRef>& app, FileSystem& fs,
                    ApplyHost& host, const ApplyLog& log, const ElevatedSettings& settings);

/// The administrator run's bound on the request's waits: 1000 to 600000 ms.
std::int64_t clampElevatedTimeout(std::int64_t milliseconds);

/// The exit code text of an exit marker: its leading digits (a "-" only first), or "unknown".
std::string exitCodeText(std::string_view text);

} // namespace swapkeeper
