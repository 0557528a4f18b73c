#pragma once
// Stand-in audio for the seeded voxlets: a quiet two-note WAV whose pitch follows the id, so
// playback has something real to decode without any audio file in the tree.

#include <string>

namespace sonvela::fakeservice {

/// A mono 16-bit 8 kHz WAV file of `seconds` (clamped to 1..300).
std::string toneWav(const std::string& id, int seconds);

} // namespace sonvela::fakeservice
