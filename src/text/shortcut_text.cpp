/*
 * Rewrites accelerator texts such as "Ctrl+R" into the key names of a platform, either in full for
 * speech or short for a list. shortcutText serves both forms: splitShortcut cuts the text, keyName
 * translates each piece, and the pieces are joined again. The fixed list from placeShortcuts uses
 * the same notation.
 */
#include "text/shortcut_text.h"

#include <array>

namespace sonvela::format {
namespace {

// Pieces are stored in lower case because keyName lowers its input before comparing; an entry with
// a capital would never match.
struct KeyNames {
    std::string_view piece;
    std::array<std::string_view, 2> longNames;  // Windows, macOS
    std::array<std::string_view, 2> shortNames; // Windows, macOS
};

constexpr std::array<KeyNames, 5> kKeys = {{
    {"ctrl", {"Control", "Command"}, {"Ctrl", "Cmd"}},
    {"rawctrl", {"Control", "Control"}, {"Ctrl", "Control"}},
    {"alt", {"Alt", "Option"}, {"Alt", "Option"}},
    {"shift", {"Shift", "Shift"}, {"Shift", "Shift"}},
    {"enter", {"Enter", "Return"}, {"Enter", "Return"}},
}};

} // namespace

std::vector<std::string> splitShortcut(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto plus = text.find('+', pos);
        std::size_t end;
        // "Ctrl++" gives "Ctrl" and "+": after the separator, the next plus stands where a piece
        // should begin.
        if (plus == pos) {
            end = pos + 1; // "+" as a key
        } else {
            end = plus == std::string_view::npos ? text.size() : plus;
        }
        pieces.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return pieces;
}

std::string keyName(std::string_view piece, int platform, bool longForm) {
    std::string lower(piece);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const std::size_t column = platform == 1 ? 1 : 0;
    for (const auto& key : kKeys)
        if (key.piece == lower)
            return std::string(longForm ? key.longNames[column] : key.shortNames[column]);
    // Unlisted keys keep the case they came in, so "R" stays "R".
    return std::string(piece);
}

std::string shortcutText(std::string_view text, int platform, bool longForm) {
    // On platform 1, "Ctrl+Shift+R" becomes "Command Shift R" in long form and "Cmd+Shift+R" in
    // short form.
    std::string out;
    for (const auto& piece : splitShortcut(text)) {
        if (!out.empty())
            out += longForm ? ' ' : '+';
        out += keyName(piece, platform, longForm);
    }
    return out;
}

std::string spokenShortcut(std::string_view text, int platform) {
    return shortcutText(text, platform, true);
}

std::string shortcutLabel(std::string_view text, int platform) {
    return platform == 0 ? std::string(text) : shortcutText(text, platform, false);
}

std::span<const PlaceShortcut> placeShortcuts() {
    // Static, because the returned span only points at the array, which must outlive the call.
    static constexpr PlaceShortcut kPlaceShortcuts[] = {
        {"Record an audio comment, and post it", "Ctrl+R", "Comment box"},
        {"Record a voice message, and send it", "Ctrl+R", "Message box"},
        {"Discard the recording", "Escape", "Comment or message box, while recording"},
    };
    return kPlaceShortcuts;
}

} // namespace sonvela::format
