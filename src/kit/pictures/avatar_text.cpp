/*
 * Picks the letter and the colour slot of a letter avatar from raw UTF-8 text and an id. The text
 * functions step through the string with decodeUtf8, which moves at least one byte each time, so
 * their loops end even on malformed input. avatarInitial joins them: it skips leading space, then
 * cuts the first grapheme. The functions keep no state.
 */
#include "kit/pictures/avatar_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace sonvela::format {

// `pos` must be below text.size(), since the first byte is read unchecked; the callers here test
// that first.
CodePoint decodeUtf8(std::string_view text, std::size_t pos) {
    const auto b = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    if (b >= 0xF0) {
        length = 4;
    } else if (b >= 0xE0) {
        length = 3;
    } else if (b >= 0xC0) {
        length = 2;
    }
    // A sequence cut off by the end of the text is taken as a single byte, so the loop below
    // cannot read past the end.
    if (length == 1 || pos + length > text.size())
        return {b, 1};
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
    // four bytes. C3 A9 gives 3 * 64 + 41 = 233, é.
    std::uint32_t value = b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = value * 64 + (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    return {value, length};
}

bool isUnicodeSpace(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000 || cp == 0xFEFF;
}

bool isRegionalIndicator(std::uint32_t cp) {
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}

bool isExtendingMark(std::uint32_t cp) {
    if (cp >= 0x1F3FB && cp <= 0x1F3FF)
        return true;
    if (cp >= 0xE0020 && cp <= 0xE007F)
        return true;
    if (cp >= 0xE0100 && cp <= 0xE01EF)
        return true;
    static constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 21> kRanges{{
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
        {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
        {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EBC},
        {0x0EC8, 0x0ECE}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
        {0xFE20, 0xFE2F},
    }};
    for (const auto& [low, high] : kRanges) {
        if (cp >= low && cp <= high)
            return true;
    }
    // These Indic blocks are 0x80 wide and share a layout, so one test on the offset serves them
    // all. U+093F has offset 0x3F and extends; U+0915 has offset 0x15 and does not.
    if (cp >= 0x0900 && cp <= 0x0D7F) {
        const std::uint32_t o = cp % 0x80;
        return o <= 0x03 || (o >= 0x3A && o <= 0x3C) || (o >= 0x3E && o <= 0x4F) ||
               (o >= 0x51 && o <= 0x57) || (o >= 0x62 && o <= 0x63);
    }
    return false;
}

std::string_view skipSpaces(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto cp = decodeUtf8(text, pos);
        if (!isUnicodeSpace(cp.value))
            break;
        pos += cp.length;
    }
    return text.substr(pos);
}

std::string_view firstGrapheme(std::string_view text) {
    if (text.empty())
        return text;
    auto first = decodeUtf8(text, 0);
    std::size_t pos = first.length;
    // A flag is exactly two regional indicators, so at most one more is taken here; a third would
    // begin the next flag.
    if (isRegionalIndicator(first.value) && pos < text.size()) {
        const auto next = decodeUtf8(text, pos);
        if (isRegionalIndicator(next.value))
            pos += next.length;
    }
    while (pos < text.size()) {
        const auto next = decodeUtf8(text, pos);
        // A zero-width joiner also pulls in the code point after it, whatever that is: woman,
        // joiner, laptop stays one piece of 4 + 3 + 4 = 11 bytes.
        if (next.value == 0x200D) {
            pos += next.length;
            if (pos >= text.size())
                break;
            pos += decodeUtf8(text, pos).length;
        } else if (isExtendingMark(next.value)) {
            pos += next.length;
        } else {
            break;
        }
    }
    return text.substr(0, std::min(pos, text.size()));
}

std::string avatarInitial(const std::optional<std::string>& name, std::string_view fallback) {
    const std::string_view preferred = skipSpaces(name ? std::string_view(*name) : std::string_view());
    if (!preferred.empty())
        return std::string(firstGrapheme(preferred));
    const std::string_view other = skipSpaces(fallback);
    if (other.empty())
        return {};
    return std::string(firstGrapheme(other));
}

int avatarColourIndex(std::string_view id) {
    std::string digits;
    for (const char c : id) {
        if (c != '-')
            digits += c;
    }
    // Dashes are already gone, so the eight characters kept are the true tail of a UUID.
    if (digits.size() > 8)
        digits = digits.substr(digits.size() - 8);
    std::uint64_t value = 0;
    bool any = false;
    for (const char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        // Reading stops at the first character that is no hex digit: "1f" is 31 and gives slot 7,
        // "12xy" gives 18 and slot 2, and a tail starting with another character gives slot 0.
        if (d < 0)
            break;
        value = value * 16 + static_cast<std::uint64_t>(d);
        any = true;
    }
    return any ? static_cast<int>(value % 8) : 0;
}

} // namespace sonvela::format
