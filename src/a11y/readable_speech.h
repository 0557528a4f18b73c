#pragma once
// Speech of a long text is cut to what a listener can follow; the rest stays on the screen.

#include <cstddef>
#include <string>

namespace sonvela::a11y {

/// Characters (code points) spoken of one text before the rest is only counted.
inline constexpr std::size_t kReadableSpeechLength = 200;

/// The text itself when it is short enough; otherwise its first characters, ended at a blank when
/// one is near, then "… and 191,800 more characters". Bytes that start no UTF-8 sequence count as
/// one character each.
std::string readableSpeech(const std::string& text);

} // namespace sonvela::a11y
