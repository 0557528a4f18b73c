#pragma once
// The per-user folders of the XDG base-directory layout.

#include <filesystem>
#include <string>

namespace sonvela::platform {

/// $XDG_DATA_HOME/<app>, else ~/.local/share/<app>: logs, the picture cache, report outbox.
std::filesystem::path userDataFolder(const std::string& app);
/// $XDG_CONFIG_HOME/<app>, else ~/.config/<app>: the preferences file.
std::filesystem::path userConfigFolder(const std::string& app);

} // namespace sonvela::platform
