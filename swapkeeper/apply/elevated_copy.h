#pragma once

#include "swapkeeper/result.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace swapkeeper {

/// Copies a file that the user's side named (the package of an administrator install) into a
/// folder of the administrator run. Only a regular file is opened: a link, FIFO, device or
/// folder is refused without blocking on it. The destination must not exist yet. A source that
/// holds more than maxBytes is refused (size-mismatch) before the block that passes the limit
/// is written.
Result<Unit> copyUserFile(const std::filesystem::path& from, const std::filesystem::path& to,
                          std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());

/// Reads a small file of the user's side (a hand-off marker, the request file of an administrator
/// run) under the same regular-file rule;
/// a file larger than the limit is too-large.
Result<std::string> readUserFile(const std::filesystem::path& path, std::uint64_t limit);

} // namespace swapkeeper
