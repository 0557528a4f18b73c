#include "app/shell_integration.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace sonvela::app {

std::filesystem::path applicationsFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "applications";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".local/share/applications";
}

void registerWithShell(const std::filesystem::path& installFolder, const std::string& version) {
    const auto entry = applicationsFolder() / kDesktopEntryName;
    std::ifstream in(entry);
    if (!in)
        return;
    std::vector<std::string> lines;
    std::string line;
    bool ours = false;
    std::string versionPrefix(kVersionKey);
    versionPrefix += '=';
    while (std::getline(in, line)) {
        if (line.rfind("Path=", 0) == 0) {
            std::error_code ec;
            // Same folder by identity: a trailing slash or another spelling still matches.
            ours = std::filesystem::equivalent(line.substr(5), installFolder, ec) && !ec;
        }
        if (!line.starts_with(versionPrefix))
            lines.push_back(line);
    }
    in.close();
    if (!ours)
        return;

    // Insert the version right after the group header so it stays in the [Desktop Entry] group.
    std::ostringstream out;
    bool written = false;
    for (const auto& l : lines) {
        out << l << '\n';
        if (!written && l == "[Desktop Entry]") {
            out << kVersionKey << '=' << version << '\n';
            written = true;
        }
    }
    if (!written)
        out << kVersionKey << '=' << version << '\n';
    const auto temp = entry.string() + ".partial";
    {
        std::ofstream file(temp, std::ios::trunc);
        file << out.str();
        if (!file)
            return;
    }
    std::error_code ec;
    std::filesystem::rename(temp, entry, ec);
    if (ec)
        spdlog::warn("app: couldn't update the desktop entry: {}", ec.message());
}

} // namespace sonvela::app
