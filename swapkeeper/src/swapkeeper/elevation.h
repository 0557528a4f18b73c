#pragma once

#include "swapkeeper/file_system.h"
#include "swapkeeper/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace swapkeeper {

// An install folder that only the administrator (root) may change needs an elevated update. This
// platform has no elevation prompt, so the client refuses such folders; the checks that the
// elevated run relies on stay here and are tested through their hooks.

/// Whether changing the folder needs an administrator (the write probe was denied).
Result<bool> requiresElevation(FileSystem& fs, const std::filesystem::path& folder);

/// What the admin-only test looks at for one folder.
struct FolderSecurity {
    bool isFolder = false;
    bool isLink = false;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;
};

/// Reads a folder's security without following a link; nothing when it cannot be read.
using SecurityReader = std::function<std::optional<FolderSecurity>(const std::filesystem::path&)>;

/// Rights that matter for the folder itself, and for every folder above it.
constexpr std::uint32_t kFolderRights = 0xD0046;
constexpr std::uint32_t kAncestorRights = 0xD0040;

/// True when only trusted accounts can use the given rights on the folder.
bool isAdminOnly(const FolderSecurity& security, std::uint32_t rights);
/// The accounts an elevated update trusts: root (user or group 0).
bool isTrustedAccount(std::uint32_t id);
/// The folder and every folder above it can be changed only by administrators.
Result<Unit> checkAdminOnlyFolder(const std::filesystem::path& folder, const SecurityReader& reader = {});
/// The per-user workspace of an install folder: <data folder>/swapkeeper/<appId>-<8 hex digits>.
std::filesystem::path userWorkspace(std::string_view appId, const std::filesystem::path& install);
/// Gives the folder the owner root and permissions that only root holds.
Result<Unit> restrictToAdministrators(const std::filesystem::path& folder);

} // namespace swapkeeper
