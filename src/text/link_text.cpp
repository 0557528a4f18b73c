/*
 * Finds web links in free text and makes file names and extensions from titles and addresses.
 * Everything works on UTF-8 bytes with hand-written ASCII ranges, so the locale has no say.
 * extractLinks steps through a text with startsLink and isLinkBreak, while safeFileName builds on
 * the three character and name checks above it. No state is kept between calls.
 */
#include "text/link_text.h"

#include <algorithm>
#include <array>

namespace sonvela::format {
namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithFolded(std::string_view text, std::size_t pos, std::string_view prefix) {
    // The subtraction needs pos <= text.size(), which startsLink checks first; a larger pos would
    // wrap to a huge length. Only the text is folded, so prefix must be given in lower case.
    if (text.size() - pos < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(text[pos + i]) != prefix[i])
            return false;
    return true;
}

// The UTF-8 forms of the Unicode spaces that end a link.
constexpr std::array<std::string_view, 19> kUnicodeSpaces = {
    "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
    "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"};

} // namespace

bool startsLink(std::string_view text, std::size_t pos) {
    if (pos > text.size())
        return false;
    return startsWithFolded(text, pos, "http://") || startsWithFolded(text, pos, "https://");
}

bool isLinkBreak(std::string_view text, std::size_t pos) {
    if (pos >= text.size())
        return false;
    const char c = text[pos];
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return true;
    const std::string_view rest = text.substr(pos);
    return std::any_of(kUnicodeSpaces.begin(), kUnicodeSpaces.end(),
                       [&](std::string_view space) { return rest.starts_with(space); });
}

std::vector<std::string> extractLinks(std::string_view text) {
    std::vector<std::string> links;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!startsLink(text, pos)) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !isLinkBreak(text, end))
            ++end;
        std::string_view candidate = text.substr(pos, end - pos);
        while (!candidate.empty() &&
               std::string_view("),.!?;:").find(candidate.back()) != std::string_view::npos)
            candidate.remove_suffix(1);
        const auto scheme = candidate.find("://");
        if (scheme != std::string_view::npos && scheme + 3 < candidate.size() &&
            std::find(links.begin(), links.end(), candidate) == links.end())
            links.emplace_back(candidate);
        // Steps over the first byte of the break. When that is a Unicode space, its remaining
        // bytes can't start a link and are passed one at a time.
        pos = end + 1;
    }
    return links;
}

std::string escapeLink(std::string_view link) {
    constexpr const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(link.size());
    for (unsigned char b : link) {
        // A double quote becomes %22 and a line feed %0A. Blanks, percent signs and bytes from
        // 0x80 up pass unchanged, so existing escapes aren't encoded twice.
        if (b < 0x20 || b == 0x22 || b == 0x7F) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

bool isForbiddenFileChar(unsigned char byte) {
    if (byte < 0x20 || byte == 0x7F)
        return true;
    return std::string_view("\\/:*?\"<>|").find(static_cast<char>(byte)) != std::string_view::npos;
}

// Expects the first byte of a character; a continuation byte would be reported as 2.
std::size_t utf8Length(unsigned char b) {
    if (b < 0x80)
        return 1;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    return 4;
}

bool isReservedDeviceName(std::string_view name) {
    // What counts is the part before the first dot, in any case: "con.txt" gives the stem "CON".
    // Without a dot, find returns npos and the whole name is taken.
    std::string stem(name.substr(0, name.find('.')));
    for (char& c : stem)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

std::string safeFileName(std::string_view title, std::string_view fallback) {
    std::string out;
    std::size_t characters = 0;
    for (unsigned char b : title) {
        // Both limits are tested where a character begins, so a cut never splits one. With
        // three-byte characters, 66 fill 198 bytes and the next would make 201, so the name stops
        // there.
        if ((b & 0xC0) != 0x80) {
            if (++characters > 100 || out.size() + utf8Length(b) > 200)
                break;
        }
        // Forbidden characters act as blanks, and a run of them leaves one: "a: b" becomes "a b".
        // At the start they leave nothing.
        if (isForbiddenFileChar(b) || b == ' ') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += static_cast<char>(b);
        }
    }
    // A name of blanks and dots alone counts as empty. Past this check some other character
    // exists, so the search for the first one below can't fail.
    const auto last = out.find_last_not_of(" .");
    if (last == std::string::npos)
        return std::string(fallback);
    out.erase(last + 1);
    out.erase(0, out.find_first_not_of(" ."));
    if (isReservedDeviceName(out))
        out += " audio";
    return out;
}

std::string extensionFromUrl(std::string_view address) {
    // The query and fragment go first, as they may hold slashes and dots of their own:
    // "a/Take.MP3?v=1.2" gives ".mp3".
    std::string_view path = address.substr(0, address.find_first_of("?#"));
    const auto slash = path.rfind('/');
    const std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = segment.rfind('.');
    // A dot that opens the segment, as in ".mp3", doesn't begin an extension.
    if (dot == std::string_view::npos || dot == 0)
        return {};
    const std::string_view ext = segment.substr(dot + 1);
    if (ext.empty() || ext.size() > 5)
        return {};
    std::string out = ".";
    for (char c : ext) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum)
            return {};
        out += lowerAscii(c);
    }
    return out;
}

} // namespace sonvela::format
