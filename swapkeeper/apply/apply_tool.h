#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swapkeeper {

/// What only a test build of the tool sets; the shipped tool runs with none.
struct ApplyTestHooks {
    /// Kills the tool right after this many changes to the disk (crash-consistency tests).
    std::optional<int> stopAt;
    /// Waits this long for the workspace lock instead of 30 s.
    std::optional<std::int64_t> lockWaitMs;
};

/// The tool's whole run: parses the arguments (program name excluded), runs the mode and gives
/// the process exit code.
int runApplyTool(const std::vector<std::string>& arguments, const ApplyTestHooks& hooks = {});

/// A plain decimal number of at most 20 digits that fits 64 bits; nothing otherwise.
std::optional<std::uint64_t> parseNumber(std::string_view text);

/// The install an administrator run updates: the parent of the nearest ".swapkeeper" folder
/// above the tool's program (in any letter case), or else the program's own folder.
std::filesystem::path installFolderOf(const std::filesystem::path& executable);

/// The usage text, as --help prints it.
const char* usageText();

} // namespace swapkeeper
