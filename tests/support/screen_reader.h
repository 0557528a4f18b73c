#pragma once
// What a person sees and hears, read from outside the test program: the accessible tree over AT-SPI
// (under with-a11y-bus) and a picture of the screen (under Xvfb).

#include <filesystem>
#include <string>

namespace sonvela::test {

/// True when an accessibility bus and the tree reader are there; tests that need them skip otherwise.
bool accessibleTreeReadable();

/// The running program's accessible tree as the reader prints it, a node a line. Events are pumped
/// while it reads, because the program itself answers the reader's questions.
std::string readAccessibleTree();

/// Saves a picture of the whole screen as `name` in the build's artifacts folder; nothing happens
/// without a display or the picture tool.
void saveScreenPicture(const std::string& name, const std::filesystem::path& folder);

} // namespace sonvela::test
