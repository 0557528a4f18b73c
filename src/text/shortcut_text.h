#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::format {

/// The pieces of an accelerator text; a "+" where a piece would be empty is the "+" key.
std::vector<std::string> splitShortcut(std::string_view text);
/// One piece's name; platform 0 Windows, 1 macOS, others use the Windows names.
std::string keyName(std::string_view piece, int platform, bool longForm);
/// Words joined by blanks (long form) or names joined by "+" (short form).
std::string shortcutText(std::string_view text, int platform, bool longForm);
/// "Control R": the form the screen reader says.
std::string spokenShortcut(std::string_view text, int platform);
/// The label of a shortcut list; unchanged on Windows.
std::string shortcutLabel(std::string_view text, int platform);

/// A key that works in one place and is on no menu (the comment and message boxes' recording keys).
struct PlaceShortcut {
    std::string_view command;
    std::string_view accelerator; ///< "Ctrl+R"
    std::string_view place;
};
/// Every such key, for the Shortcuts page; the help names each of them too.
std::span<const PlaceShortcut> placeShortcuts();

} // namespace sonvela::format
