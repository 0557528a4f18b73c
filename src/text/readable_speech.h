#pragma once
// Speech of a long text from a member or the service (a message, a comment, a title) is cut to what a
// listener can follow where it is read; the rest stays on the screen. The program's own sentences are
// never cut.

#include <cstddef>
#include <string>

namespace sonvela::format {

/// Characters (code points) spoken of one text before the rest is only counted.
inline constexpr std::size_t kReadableSpeechLength = 200;

/// The text itself when it is short enough; otherwise its first characters, ended at a blank when
/// one is near, then "… and 191,800 more characters". Bytes that start no UTF-8 sequence count as
/// one character each.
std::string readableSpeech(const std::string& text);

} // namespace sonvela::format
