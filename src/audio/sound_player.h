#pragma once
// Short, fire-and-forget sounds (interface cues, game sounds) from encoded bytes in memory. Sounds
// overlap; each plays once at its own volume on the chosen output device. The output closes once it
// has been quiet for a while, so an idle program keeps no device running, and opens again for the
// next sound.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace sonvela::platform {
class Clock;
}

namespace sonvela::audio {

/// Mixes overlapping sounds on its own engine thread; create, play and destroy on one thread.
class SoundPlayer {
public:
    /// How long the output stays open after the last sound has played out.
    static constexpr std::chrono::seconds kIdleClose{5};

    /// The output is not opened until the first sound. `clock` (which must outlive the player)
    /// measures the quiet before the output closes.
    static std::unique_ptr<SoundPlayer> create();
    static std::unique_ptr<SoundPlayer> create(const platform::Clock& clock);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    /// Starts one sound (volume clamped to 0..1); false when the output or the sound didn't open.
    bool play(std::vector<uint8_t> bytes, float volume);

private:
    explicit SoundPlayer(const platform::Clock& clock);
    bool ensureOutput();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sonvela::audio
