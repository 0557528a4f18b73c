#pragma once
// Whether a local file holds audio the program's own decoders can play, judged by its content and
// not its name. Reads the disk: not on the UI thread.

#include <filesystem>
#include <optional>

namespace sonvela::audio {

/// True when a decoder opens the file and gives at least one frame of sound from it.
bool holdsAudio(const std::filesystem::path& file);
/// How long the sound in the file lasts, read by the program's decoders up to `longest` seconds;
/// nothing when it holds no sound. A recording cut off by a crash counts up to where it ends.
std::optional<double> soundSeconds(const std::filesystem::path& file, double longest);

} // namespace sonvela::audio
