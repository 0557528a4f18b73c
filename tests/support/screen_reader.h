#pragma once
// What a person sees and hears, read from outside the test program: the accessible tree over AT-SPI
// (under with-a11y-bus) and a picture of the screen (under Xvfb).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::test {

/// True when an accessibility bus and the tree reader are there; tests that need them skip otherwise,
/// with `whyTreeUnreadable` as their reason. The first time it is false in a program it says why on
/// the error output, so a test that only leaves its screen-reader checks out says it too.
bool accessibleTreeReadable();
/// Empty when the tree can be read, else one line naming what is missing and where it was looked for.
std::string whyTreeUnreadable();

/// The running program's accessible tree as the reader prints it, a node a line. Events are pumped
/// while it reads, because the program itself answers the reader's questions.
std::string readAccessibleTree();

/// One control as a screen reader meets it, read from outside the program.
struct AccessibleControl {
    std::string window; ///< the top-level window it is in
    std::string role;   ///< AT-SPI's role name: "text", "combo box", "slider", "push button", …
    std::string name;
    std::string description;
    std::string value; ///< a combo box's chosen item; a slider's value text ("0:37 of 1:34"), else its number
    std::vector<std::string> labelledBy;    ///< the names of what labels it
    std::optional<std::string> labelBefore; ///< the text of a label just before it, if any
    bool focusable = false;
    std::string path; ///< roles and names from its window down to it
};

/// The showing controls (fields, choices, sliders, buttons, lists, status lines) of the running
/// program's top-level window named `window`, or of all its windows when that is empty, in tree order.
/// Events are pumped while it reads.
std::vector<AccessibleControl> readAccessibleControls(const std::string& window = {});

/// Saves a picture of the whole screen as `name` in the build's artifacts folder; nothing happens
/// without a display or the picture tool.
void saveScreenPicture(const std::string& name, const std::filesystem::path& folder);

} // namespace sonvela::test
