#pragma once
// The interface sounds as every screen sees them: the three cues (new message, new notification, new
// voxlet from someone followed), their switches and one volume, and the process-wide sound pack. The
// program's one implementation lives with the main window; tests give their own.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::audio {
class SoundPack;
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

/// Reads a clip's encoded bytes from the sound pack; nothing when the entry is missing.
using ClipLoader = std::function<std::optional<std::vector<std::uint8_t>>()>;
/// Plays a clip on the hangout's output; false when not in a hangout or its stage did not play it.
using HangoutClipRoute =
    std::function<bool(const std::string& entry, const ClipLoader& loader, float volume)>;

class AppSounds {
public:
    virtual ~AppSounds() = default;

    /// "/Sounds/<name>", default on.
    static bool isEnabled(AppSound sound);
    static void setEnabled(AppSound sound, bool on);
    /// "/Sounds/Volume" clamped to 0..1, default 1.
    static float volume();
    static void setVolume(float volume);
    /// The process-wide sound pack beside the program, which the hangout and game sounds read too.
    static const audio::SoundPack& soundPack();

    /// The cue events use: plays when switched on and not played in the last 500 ms.
    virtual void play(AppSound sound) = 0;
    /// Plays now, whatever the switch and the last play.
    virtual void preview(AppSound sound) = 0;
    /// Replaces the road to the hangout output (set when a hangout session exists).
    virtual void setHangoutRoute(HangoutClipRoute route) = 0;
};

} // namespace sonvela::app
