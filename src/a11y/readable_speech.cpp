#include "a11y/readable_speech.h"

#include <vector>

namespace sonvela::a11y {

namespace {

bool continuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

/// 191800 as "191,800".
std::string grouped(std::size_t value) {
    std::string digits = std::to_string(value);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

bool blank(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

} // namespace

std::string readableSpeech(const std::string& text) {
    // Where each of the first characters starts, one past the readable length included.
    std::vector<std::size_t> starts;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && continuesCharacter(text[i]))
            continue;
        if (count <= kReadableSpeechLength)
            starts.push_back(i);
        ++count;
    }
    if (count <= kReadableSpeechLength)
        return text;
    std::size_t kept = kReadableSpeechLength;
    // End at a blank among the last few characters, so no word is broken.
    for (std::size_t at = kReadableSpeechLength; at + 40 > kReadableSpeechLength && at > 0; --at) {
        if (blank(text[starts[at]])) {
            kept = at;
            break;
        }
    }
    while (kept > 0 && blank(text[starts[kept - 1]]))
        --kept;
    const std::size_t rest = count - kept;
    return text.substr(0, starts[kept]) + "\u2026 and " + grouped(rest) +
           (rest == 1 ? " more character" : " more characters");
}

} // namespace sonvela::a11y
