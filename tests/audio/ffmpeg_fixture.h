#pragma once
// Generated compressed files for the audio tests (FFmpeg's own encoders), so no asset is checked in.

#include <string>

namespace sonvela::test {

/// Writes `seconds` of a sine at `hz` to `path`, mono at 44.1 kHz unless asked otherwise; the
/// container follows the extension (".mp3" with LAME when FFmpeg has it, ".m4a" with FFmpeg's AAC).
/// False when an encoder is missing.
bool writeSineCompressed(const std::string& path, const char* encoder, double seconds, double hz,
                         int channels = 1, int rate = 44100);

} // namespace sonvela::test
