#pragma once

#include "apply/apply_host.h"
#include "apply/normal_run.h"
#include "apply/outcome.h"
#include "swapkeeper/file_system.h"
#include "swapkeeper/install_description.h"

#include <chrono>
#include <optional>

namespace swapkeeper {

/// The unelevated side of an administrator install: waits for the client, watches the
/// administrator run's journal, starts the app as the user and leaves the hand-off files.
Outcome runWaiter(const ElevationRequest& request, const std::optional<ProcessRef>& app,
                  const std::optional<ProcessRef>& elevated, FileSystem& fs, ApplyHost& host,
                  const ApplyLog& log, std::chrono::milliseconds poll);

/// The outcome file's text when the administrator run stopped before it changed anything.
inline constexpr const char* kElevationFailedOutcome =
    R"({"detail":"the administrator helper stopped before it changed anything","reason":"elevation-failed","result":"rolled-back"})";

} // namespace swapkeeper
