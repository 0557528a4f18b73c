#pragma once
// The two inputs of a letter avatar: the first user-perceived character of a name (a flag, an emoji
// with its modifiers or a letter with its combining marks stays whole) and a colour slot from an id.
// Window-free; texts are UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonvela::format {

/// A decoded code point and the number of bytes it took.
struct CodePoint {
    std::uint32_t value = 0;
    std::size_t length = 0;
};

/// Lenient UTF-8 decoding at `pos`: a byte that does not start a complete sequence stands for itself.
CodePoint decodeUtf8(std::string_view text, std::size_t pos);
bool isUnicodeSpace(std::uint32_t cp);
bool isRegionalIndicator(std::uint32_t cp);
/// Marks that belong to the character before them (combining marks, skin tones, tags, selectors).
bool isExtendingMark(std::uint32_t cp);
/// The text without its leading white space.
std::string_view skipSpaces(std::string_view text);
/// The first user-perceived character (a prefix of the text).
std::string_view firstGrapheme(std::string_view text);
/// The first grapheme of the name, or of the fallback when the name is absent or blank.
std::string avatarInitial(const std::optional<std::string>& name, std::string_view fallback);
/// A colour slot 0 to 7 from the last eight hexadecimal digits of an id (dashes ignored).
int avatarColourIndex(std::string_view id);

/// The names the picture cache uses for the two.
inline std::string leadingCharacter(const std::optional<std::string>& preferred, std::string_view fallback) {
    return avatarInitial(preferred, fallback);
}
inline int colourSlotOf(std::string_view id) {
    return avatarColourIndex(id);
}

} // namespace sonvela::format
