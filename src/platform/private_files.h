#pragma once
// Temporary recordings and downloads live in a private per-user folder and are created exclusively,
// so another local user can neither read them nor plant a link where we write.

#include "core/result.h"

#include <filesystem>
#include <string>

namespace sonvela::platform {

/// The user's runtime folder ($XDG_RUNTIME_DIR, else a 0700 folder under the temp folder) with
/// `name` inside it, created with mode 0700 and checked to be ours and not a link.
Result<std::filesystem::path> privateFolder(const std::string& name);

/// Creates `path` exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600); returns the open descriptor.
Result<int> createExclusive(const std::filesystem::path& path);

} // namespace sonvela::platform
