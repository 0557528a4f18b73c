#pragma once
// Short, fire-and-forget sounds (interface cues, game sounds) from encoded bytes in memory. Sounds
// overlap; each plays once at its own volume on the chosen output device.

#include <cstdint>
#include <memory>
#include <vector>

namespace sonvela::audio {

/// Mixes overlapping sounds on its own engine thread; create, play and destroy on one thread.
class SoundPlayer {
public:
    /// The output is not opened until the first sound.
    static std::unique_ptr<SoundPlayer> create();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    /// Starts one sound (volume clamped to 0..1); false when the output or the sound didn't open.
    bool play(std::vector<uint8_t> bytes, float volume);

private:
    SoundPlayer();
    bool ensureOutput();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sonvela::audio
