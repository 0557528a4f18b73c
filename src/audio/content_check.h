#pragma once
// Whether a local file holds audio the program's own decoders can play, judged by its content and
// not its name. Reads the disk: not on the UI thread.

#include <filesystem>

namespace sonvela::audio {

/// True when a decoder opens the file and gives at least one frame of sound from it.
bool holdsAudio(const std::filesystem::path& file);

} // namespace sonvela::audio
