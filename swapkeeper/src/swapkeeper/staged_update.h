#pragma once
// What an unpacked update must hold before it is installed, whichever path installs it.

#include "swapkeeper/file_system.h"
#include "swapkeeper/result.h"
#include "swapkeeper/workspace.h"

#include <string_view>

namespace swapkeeper {

/// Refuses (corrupt-package) a staged attempt that could never update itself again: its stage
/// must hold the install description `description` (a '/'-separated entry path, "swapkeeper.json"
/// for the folder layout) describing `appId`, and the apply tool `helper` unless that is empty.
Result<Unit> checkUpdatable(FileSystem& fs, const Workspace& layout, std::string_view id,
                            std::string_view description, std::string_view helper, std::string_view appId);

} // namespace swapkeeper
