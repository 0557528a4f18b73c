#pragma once
// The three interface sounds (new message, new notification, new voxlet from someone followed): their
// switches and one volume in the configuration under "/Sounds", a half-second throttle per sound, and
// the road to the speakers: the hangout's output while in a hangout, else the own short-sound player.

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

/// The interface sounds; the value indexes `appSoundRows`.
enum class AppSound : std::int32_t { NewMessage = 0, NewNotification = 1, NewVoxlet = 2 };

struct AppSoundRow {
    AppSound sound;
    const char* name;  ///< in the pack entry "app/<name>.wav" and the key "/Sounds/<name>"
    const char* label; ///< shown and spoken by the settings page
};

/// The three rows in enumerator order.
const std::array<AppSoundRow, 3>& appSoundRows();
const AppSoundRow& appSoundRow(AppSound sound);

namespace prefkeys {
inline constexpr const char* kSoundsVolume = "/Sounds/Volume";
}

/// Reads a clip's encoded bytes from the sound pack; nothing when the entry is missing.
using ClipLoader = std::function<std::optional<std::vector<std::uint8_t>>()>;
/// Plays a clip on the hangout's output; false when not in a hangout or its stage did not play it.
using HangoutClipRoute =
    std::function<bool(const std::string& entry, const ClipLoader& loader, float volume)>;

class AppSounds {
public:
    struct Seams {
        HangoutClipRoute hangout;                                   ///< empty: no hangout to route to
        std::function<bool(std::vector<std::uint8_t>, float)> play; ///< empty: the own short-sound player
        const platform::Clock* clock = nullptr;                     ///< null: the system clock
        const audio::SoundPack* pack = nullptr;                     ///< null: `soundPack()`
    };

    AppSounds();
    explicit AppSounds(Seams seams);
    ~AppSounds();
    AppSounds(const AppSounds&) = delete;
    AppSounds& operator=(const AppSounds&) = delete;

    /// "/Sounds/<name>", default on.
    static bool isEnabled(AppSound sound);
    static void setEnabled(AppSound sound, bool on);
    /// "/Sounds/Volume" clamped to 0..1, default 1.
    static float volume();
    static void setVolume(float volume);
    /// The process-wide sound pack beside the program, which the hangout and game sounds read too.
    static const audio::SoundPack& soundPack();

    /// The cue events use: plays when switched on and not played in the last 500 ms.
    void play(AppSound sound);
    /// Plays now, whatever the switch and the last play.
    void preview(AppSound sound);

    /// Replaces the road to the hangout output (set when a hangout session exists).
    void setHangoutRoute(HangoutClipRoute route) { m_seams.hangout = std::move(route); }

private:
    const audio::SoundPack& pack() const;

    Seams m_seams;
    std::unique_ptr<audio::SoundPlayer> m_player;
    std::array<std::optional<std::chrono::steady_clock::time_point>, 3> m_lastPlayed{};
};

} // namespace sonvela::app
