#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace swapkeeper {

// Locations are std::filesystem::path; every other text is UTF-8. The strict pair throws on
// malformed input (for paths the library builds), the lenient pair never fails (for text that
// only travels onwards).

/// Path from UTF-8 text; throws std::system_error when the text is not valid UTF-8.
std::filesystem::path fromUtf8(std::string_view text);
/// UTF-8 text of a path with its native separators; throws std::system_error when not UTF-8.
std::string toUtf8(const std::filesystem::path& path);
/// As toUtf8, with every "\" turned into "/".
std::string genericUtf8(const std::filesystem::path& path);

/// UTF-8 to UTF-16; each malformed sequence becomes U+FFFD.
std::u16string utf8ToWide(std::string_view text);
/// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string wideToUtf8(std::u16string_view text);
/// Valid UTF-8 with every malformed sequence replaced by U+FFFD.
std::string lenientUtf8(std::string_view text);

/// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);
/// UTF-16 code units that valid UTF-8 text needs.
std::size_t utf16Length(std::string_view text);
/// Copy with the letters A to Z lowered; other bytes untouched.
std::string asciiLower(std::string_view text);
/// Same length and equal ignoring the case of ASCII letters.
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);

/// The absolute, lexically normal form every file call receives (no trailing separator).
std::filesystem::path longPath(const std::filesystem::path& path);
/// The absolute, lexically normal form used for process starts and comparisons.
std::filesystem::path plainPath(const std::filesystem::path& path);

} // namespace swapkeeper
