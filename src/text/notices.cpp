/*
 * Splits the licence notices into an introduction and one entry per library. parseNotices cuts the
 * text at lines of 72 equals signs, then reads each block's head with nextLine and cleans the
 * pieces with trimView. Both helpers return views into the caller's text, which must outlive them;
 * the results are copied into strings.
 */
#include "text/notices.h"

#include <algorithm>

namespace sonvela::format {

std::string_view trimView(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view nextLine(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) {
        // Keeps pos within the text, so a caller may pass it to substr, which throws beyond the
        // end.
        pos = text.size();
        return {};
    }
    const auto end = text.find('\n', pos);
    if (end == std::string_view::npos) {
        std::string_view line = text.substr(pos);
        pos = text.size();
        return line;
    }
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    return line;
}

Notices parseNotices(std::string_view input) {
    std::string text(input);
    // With carriage returns gone, the separator and rule match files with Windows line ends too.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    const std::string separator = "\n" + std::string(72, '=') + "\n";
    const std::string rule(72, '-');
    const std::string_view all(text);

    Notices notices;
    auto at = all.find(separator);
    // Without a separator `at` is npos, so the whole text becomes the introduction.
    notices.intro = std::string(trimView(all.substr(0, at)));
    while (at != std::string_view::npos) {
        const std::size_t start = at + separator.size();
        // Moves on to the next separator before the block is read, so the `continue` below can't
        // repeat a block.
        at = all.find(separator, start);
        const std::string_view block =
            all.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        std::size_t pos = 0;
        Notice notice;
        notice.name = std::string(trimView(nextLine(block, pos)));
        notice.version = std::string(trimView(nextLine(block, pos)));
        notice.licence = std::string(trimView(nextLine(block, pos)));
        // The fourth line must be exactly 72 dashes, untrimmed. Reading it also moves pos to the
        // start of the licence text.
        if (nextLine(block, pos) != rule || notice.name.empty())
            continue;
        notice.text = std::string(trimView(block.substr(pos)));
        notices.entries.push_back(std::move(notice));
    }
    return notices;
}

std::string noticeTitle(const Notice& notice) {
    return notice.version.empty() ? notice.name : notice.name + ", " + notice.version;
}

} // namespace sonvela::format
