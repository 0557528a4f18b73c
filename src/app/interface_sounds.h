#pragma once
// The program's interface sounds: a half-second throttle per sound and the road to the speakers, the
// hangout's output while in a hangout, else the own short-sound player.

#include "context/app_sounds.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::audio {
class SoundPack;
class SoundPlayer;
} // namespace sonvela::audio
namespace sonvela::platform {
class Clock;
}

namespace sonvela::app {

class InterfaceSounds final : public AppSounds {
public:
    struct Seams {
        HangoutClipRoute hangout;                                   ///< empty: no hangout to route to
        std::function<bool(std::vector<std::uint8_t>, float)> play; ///< empty: the own short-sound player
        const platform::Clock* clock = nullptr;                     ///< null: the system clock
        const audio::SoundPack* pack = nullptr;                     ///< null: `soundPack()`
    };

    InterfaceSounds();
    explicit InterfaceSounds(Seams seams);
    ~InterfaceSounds() override;
    InterfaceSounds(const InterfaceSounds&) = delete;
    InterfaceSounds& operator=(const InterfaceSounds&) = delete;

    /// The cue events use: plays when switched on and not played in the last 500 ms.
    void play(AppSound sound) override;
    /// Plays now, whatever the switch and the last play.
    void preview(AppSound sound) override;

    /// Replaces the road to the hangout output (set when a hangout session exists).
    void setHangoutRoute(HangoutClipRoute route) override { m_seams.hangout = std::move(route); }

private:
    const audio::SoundPack& pack() const;

    Seams m_seams;
    std::unique_ptr<audio::SoundPlayer> m_player;
    std::array<std::optional<std::chrono::steady_clock::time_point>, 3> m_lastPlayed{};
};

} // namespace sonvela::app
