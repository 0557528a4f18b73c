#pragma once

#include "swapkeeper/journal.h"
#include "swapkeeper/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace swapkeeper {

/// Where an installation and its update workspace lie.
struct Workspace {
    Layout layout = Layout::folder;
    /// Folder layout: the install folder; bundle layout: the folder that holds the bundle.
    std::filesystem::path base;
    /// The workspace folder.
    std::filesystem::path folder;
    /// Bundle layout: the bundle's folder name; empty otherwise.
    std::string bundleName;
    friend bool operator==(const Workspace&, const Workspace&) = default;
};

/// The workspace of an install folder (or of a bundle for the bundle layout). No disk access.
Workspace workspaceFolder(const std::filesystem::path& install, Layout layout);
/// Works back from a workspace folder; nothing when its name does not fit.
std::optional<Workspace> parseWorkspace(const std::filesystem::path& folder);
/// The installed program's root: base, or base/bundleName.
std::filesystem::path installedItem(const Workspace& workspace);
/// The folder a journal location stands for.
std::filesystem::path locationPath(const Workspace& workspace, Location location, std::string_view id);
/// A journal path resolved inside its location; unsafe paths are invalid-argument errors.
Result<std::filesystem::path> movePath(const Workspace& workspace, Location location, std::string_view id,
                                       std::string_view relative);
/// The text before the first "/".
std::string firstComponent(std::string_view relative);

// Names inside the workspaces.
std::filesystem::path journalFile(const Workspace& workspace);
std::filesystem::path lockFile(const Workspace& workspace);
std::filesystem::path historyFile(const std::filesystem::path& folder);
std::filesystem::path downloadsFolder(const Workspace& workspace);
std::filesystem::path stageFolder(const Workspace& workspace, std::string_view id);
std::filesystem::path stageRoot(const Workspace& workspace, std::string_view id);
std::filesystem::path replacedFolder(const Workspace& workspace, std::string_view id);
std::filesystem::path backupFolder(const Workspace& workspace, std::string_view id);
std::filesystem::path runFolder(const std::filesystem::path& folder, std::string_view id);
std::filesystem::path trashFolder(const Workspace& workspace);
std::filesystem::path logsFolder(const Workspace& workspace);
std::filesystem::path reportedMarker(const std::filesystem::path& folder, std::string_view id);
std::filesystem::path confirmedMarker(const std::filesystem::path& folder, std::string_view id);
std::filesystem::path outcomeFile(const std::filesystem::path& folder, std::string_view id);

} // namespace swapkeeper
