/*
 * Joins relative paths onto the folders fixed in test_locations.h, without checking that the
 * result exists.
 */
#include "support/test_paths.h"

#include "test_locations.h"

#include <cstdlib>
#include <map>
#include <string>

namespace sonvela::test {

std::filesystem::path sourcePath(std::string_view relative) {
    // An absolute argument would replace the folder instead of being joined to it, as the path
    // operator does.
    return std::filesystem::path(locations::kSourceDir) / relative;
}

std::filesystem::path buildPath(std::string_view relative) {
    return std::filesystem::path(locations::kBuildDir) / relative;
}

std::filesystem::path programPath(std::string_view target) {
    // Built on the first call; the transparent comparison lets find take a string_view without
    // making a string.
    static const std::map<std::string, std::string, std::less<>> programs(std::begin(locations::kPrograms),
                                                                          std::end(locations::kPrograms));
    const auto it = programs.find(target);
    return it == programs.end() ? std::filesystem::path() : std::filesystem::path(it->second);
}

std::filesystem::path sampleSeedFile() {
    return sourcePath("tests/fakeservice/seed/sample.json");
}

std::filesystem::path artifactsDir() {
    return buildPath("artifacts");
}

std::filesystem::path builtSoundsPak() {
    return locations::kBuildsSounds ? buildPath("bin/sounds.pak") : std::filesystem::path();
}

std::filesystem::path sharedToolsDir() {
    // A variable that is set but empty counts as unset.
    if (const char* tools = std::getenv("SONVELA_TOOLS"); tools && *tools)
        return tools;
    // The ".." is folded as text, without asking the file system: /work/app/../shared/tools
    // becomes /work/shared/tools.
    return (std::filesystem::path(locations::kSourceDir) / ".." / "shared" / "tools").lexically_normal();
}

} // namespace sonvela::test
