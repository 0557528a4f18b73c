#pragma once
// Ties the installed program to the desktop: the desktop entry under the user's applications folder
// stands in for the Start-menu shortcut and the uninstall entry.

#include <filesystem>
#include <string>

namespace sonvela::app {

inline constexpr const char* kAppUserModelId = "Sonvela.Desktop";
inline constexpr const char* kDesktopEntryName = "sonvela.desktop";
inline constexpr const char* kVersionKey = "X-Sonvela-Version";

/// The user's applications folder ($XDG_DATA_HOME/applications, else ~/.local/share/applications).
std::filesystem::path applicationsFolder();

/// When the user's desktop entry names `installFolder` as its Path, records `version` in it.
/// Nothing is created, and nothing else of the entry is touched.
void registerWithShell(const std::filesystem::path& installFolder, const std::string& version);

} // namespace sonvela::app
