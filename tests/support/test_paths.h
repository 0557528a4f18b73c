#pragma once
// Where tests find the checkout, the build folder and the programs the build makes. The folders are
// known only when the build is configured; they stay out of every compile line but one file's, so a
// checkout in another folder shares the compiler cache with this one.

#include <filesystem>
#include <string_view>

namespace sonvela::test {

/// A file or folder of the checkout, by its path from the checkout's root.
std::filesystem::path sourcePath(std::string_view relative);
/// A file or folder of the build folder, by its path from the build folder's root.
std::filesystem::path buildPath(std::string_view relative);
/// A program of the build, by its target name ("sonvela-fakeservice"); empty when the build has none.
std::filesystem::path programPath(std::string_view target);

/// The local service's sample seed (tests/fakeservice/seed/sample.json).
std::filesystem::path sampleSeedFile();
/// Where tests leave pictures for a reviewer (build/artifacts).
std::filesystem::path artifactsDir();
/// The sound pack the build makes; empty when this build makes none.
std::filesystem::path builtSoundsPak();
/// The shared test tools (the accessibility bus, the tree reader, the keyring): SONVELA_TOOLS when it
/// is set, else the folder shared/tools beside the checkout.
std::filesystem::path sharedToolsDir();

} // namespace sonvela::test
