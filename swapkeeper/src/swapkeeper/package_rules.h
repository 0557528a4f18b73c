#pragma once

#include "swapkeeper/result.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swapkeeper {

/// An accepted entry name: 1 to 128 components, and whether it ended with "/".
struct EntryPath {
    std::vector<std::string> parts;
    bool folderName = false;
};

/// Accepts a package entry name as path components, or refuses it (unsafe-package).
Result<EntryPath> checkEntryPath(std::string_view name);
/// The reason one component is refused, or nothing.
std::optional<std::string> checkEntryComponent(std::string_view part);
/// Names the desktop system gives a device meaning (con, nul, com1, lpt¹, ...).
bool isWindowsDeviceName(std::string_view part);
/// Splits at every "/", keeping empty parts.
std::vector<std::string> splitPath(std::string_view text);

/// Where links may stand in a package and where their targets may point.
class LinkPlacement {
public:
    void addLink(const std::string& path, const std::string& target);
    void addPath(const std::string& path);
    Result<Unit> check() const;

private:
    Result<Unit> resolve(const std::string& path, const std::string& target) const;

    std::map<std::string, std::string> m_links;
    std::map<std::string, std::string> m_folded;
    std::vector<std::string> m_paths;
};

} // namespace swapkeeper
