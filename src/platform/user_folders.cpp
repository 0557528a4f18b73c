/*
 * Builds an application's data and configuration paths from environment variables, without
 * creating the folders.
 */
#include "platform/user_folders.h"

#include <cstdlib>

namespace sonvela::platform {
namespace {
// A variable that is set but empty counts as unset, so the fallback under HOME applies then too.
std::filesystem::path xdg(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value && *value) return value;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / fallbackUnderHome;
}
} // namespace

std::filesystem::path userDataFolder(const std::string& app) { return xdg("XDG_DATA_HOME", ".local/share") / app; }
std::filesystem::path userConfigFolder(const std::string& app) { return xdg("XDG_CONFIG_HOME", ".config") / app; }

} // namespace sonvela::platform
