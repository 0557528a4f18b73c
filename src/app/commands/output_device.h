#pragma once
// Choosing the output device: stored, made the process-wide choice, and taken up at once by the main
// content player; other players follow with their next stream or sound.

#include <string>

namespace sonvela::audio {
class ContentPlayer;
}

namespace sonvela::app {

/// Stores the device name (empty: the system default) and re-opens the main player's output on it.
void changeOutputDevice(const std::string& name, audio::ContentPlayer* mainPlayer);

} // namespace sonvela::app
