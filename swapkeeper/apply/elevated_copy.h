#pragma once

#include "swapkeeper/result.h"

#include <filesystem>

namespace swapkeeper {

/// Copies a file that the user's side named (the package of an administrator install) into a
/// folder of the administrator run. Only a regular file is opened: a link, FIFO, device or
/// folder is refused without blocking on it. The destination must not exist yet.
Result<Unit> copyUserFile(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace swapkeeper
