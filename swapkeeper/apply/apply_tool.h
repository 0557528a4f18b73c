#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swapkeeper {

/// The tool's whole run: parses the arguments (program name excluded), runs the mode and gives
/// the process exit code.
int runApplyTool(const std::vector<std::string>& arguments);

/// A plain decimal number of at most 20 digits that fits 64 bits; nothing otherwise.
std::optional<std::uint64_t> parseNumber(std::string_view text);

/// The install an administrator run updates: the parent of the nearest ".swapkeeper" folder
/// above the tool's program (in any letter case), or else the program's own folder.
std::filesystem::path installFolderOf(const std::filesystem::path& executable);

/// The usage text, as --help prints it.
const char* usageText();

} // namespace swapkeeper
