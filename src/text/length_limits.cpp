/*
 * Builds the sentence that refuses an overlong text and cuts long texts for display. The two count
 * differently: overLimitText measures with utf16Length, shownText counts code points.
 */
#include "text/length_limits.h"

#include "text/profile_edit.h"

namespace sonvela::format {

std::string groupedNumber(std::size_t value) {
    std::string digits = std::to_string(value);
    // Works from the right, so earlier commas don't shift later places: 1234567 takes one at 4,
    // then at 1. The index is signed because "12" starts at -1, which must end the loop.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string overLimitText(std::string_view what, std::size_t limit, const std::string& text) {
    const std::size_t length = utf16Length(text);
    if (length <= limit)
        return {};
    return "A " + std::string(what) + " can be up to " + groupedNumber(limit) + " characters. This one has " +
           groupedNumber(length) + ".";
}

std::string shownText(std::string text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue; // a continuation byte belongs to the character before
        // Cuts at the first byte of character limit + 1, so a text of exactly `limit` characters
        // stays whole.
        if (characters++ == limit) {
            text.resize(at);
            text += "\xE2\x80\xA6";
            break;
        }
    }
    return text;
}

} // namespace sonvela::format
