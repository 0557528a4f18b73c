#pragma once
// Text shown as a menu item or a label, where the toolkit takes '&' for the mark of a mnemonic.

#include <string>

namespace sonvela::ui {

/// The text with each '&' doubled, so the item shows it as written.
inline std::string ampersandsDoubled(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

} // namespace sonvela::ui
