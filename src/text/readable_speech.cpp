#include "text/readable_speech.h"

#include "text/length_limits.h"

#include <vector>

namespace sonvela::format {

namespace {

bool continuesUtf8Character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool blankCharacter(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

} // namespace

std::string readableSpeech(const std::string& text) {
    // Where each of the first characters starts, one past the readable length included.
    std::vector<std::size_t> starts;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && continuesUtf8Character(text[i]))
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
        if (blankCharacter(text[starts[at]])) {
            kept = at;
            break;
        }
    }
    while (kept > 0 && blankCharacter(text[starts[kept - 1]]))
        --kept;
    const std::size_t rest = count - kept;
    return text.substr(0, starts[kept]) + "\u2026 and " + groupedNumber(rest) +
           (rest == 1 ? " more character" : " more characters");
}

} // namespace sonvela::format
