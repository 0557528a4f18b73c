#pragma once
// Short, fire-and-forget sounds (interface cues, game sounds) from encoded bytes in memory. Sounds
// overlap; each plays once at its own volume on the chosen output device. The output closes once it
// has been quiet for a while, so an idle program keeps no device running, and opens again for the
// next sound.

#include "core/named_thread.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace sonvela::platform {
class Clock;
}

namespace sonvela::audio {

/// Mixes overlapping sounds on its own engine thread; the output is kept by its owner
/// (`DeviceOwner`, thread "sounds-out"), so a sound server that stalls holds neither the thread that
/// plays nor the engine. Create, play and destroy on one thread.
class SoundPlayer {
public:
    /// How long the output stays open after the last sound has played out.
    static constexpr std::chrono::seconds kIdleClose{5};

    /// The output is not opened until the first sound. `clock` (which must outlive the player)
    /// measures the quiet before the output closes.
    static std::unique_ptr<SoundPlayer> create();
    static std::unique_ptr<SoundPlayer> create(const platform::Clock& clock);
    /// Never waits on the output: a close that stalls finishes behind.
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    /// Hands one sound (volume clamped to 0..1) to the engine and returns at once; false when the
    /// sound didn't decode. An output that fails to open drops the sounds waiting for it and is
    /// tried again at the next sound; one away with its sound server drops them too, and is opened
    /// again once the server is back (or at the next sound, once it has closed for the quiet).
    bool play(std::vector<uint8_t> bytes, float volume);

private:
    explicit SoundPlayer(const platform::Clock& clock);
    struct Impl;
    std::shared_ptr<Impl> m_impl;
    NamedThread m_engine;
};

} // namespace sonvela::audio
