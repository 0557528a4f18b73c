#pragma once
// The short sounds of the game screens: names from the bank, paced 150 ms apart, one name never
// twice within 100 ms, a different take each time when there is one. While a hangout runs they
// go through its stage so they share its output device; otherwise through an own player.

#include "ui/feeds/view_timer.h"
#include "ui/games/game_sounds_bank.h"

#include <wx/event.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::hangout {
class HangoutSession;
}

namespace sonvela::audio {
class SoundPlayer;
}

namespace sonvela::ui {

inline constexpr char kGameSoundsKey[] = "/Games/Sounds";
inline constexpr char kGameSoundVolumeKey[] = "/Games/SoundVolume";

/// "/Games/Sounds", default true.
bool gameSoundsEnabled();
/// Writes and flushes; the flush result.
bool setGameSoundsEnabled(bool on);
/// "/Games/SoundVolume" clamped to [0, 1], default 1.
float gameSoundVolume();
/// Clamps, writes and flushes; the flush result.
bool setGameSoundVolume(float volume);

using ClipLoader = std::function<std::optional<std::vector<uint8_t>>()>;

/// Where the sounds go and what they read, so tests run without a device, a pack or a clock.
struct GameSoundPorts {
    const SoundBank* bank = nullptr; ///< none: the process's bank
    std::function<std::chrono::steady_clock::time_point()> now;
    TakePicker pick;
    TimerFactory timers;
    std::function<bool()> enabled;
    std::function<float()> volume;
    /// True while a hangout is anything but idle.
    std::function<bool()> hangoutActive;
    /// The hangout stage's clip player; false when it did not take the clip.
    std::function<bool(const std::string& clip, const ClipLoader& loader, float volume)> playOnStage;
    std::function<std::optional<std::vector<uint8_t>>(const std::string& entry)> readEntry;
    std::function<void(std::vector<uint8_t> bytes, float volume)> playOwn;
};

/// The game sounds of one screen.
class GameSounds : public wxEvtHandler {
public:
    /// Real ports: the process's bank, pack, clock and random source, the hangout, an own player.
    explicit GameSounds(hangout::HangoutSession& hangout);
    explicit GameSounds(GameSoundPorts ports);
    ~GameSounds() override;

    /// Plays the names in order, 150 ms apart; names handed in during a chain join its end.
    void play(const std::vector<std::string>& names);
    /// The process's bank holds the name with at least one take.
    static bool hasSound(const std::string& name);
    /// This player's bank (the injected one, else the process's) holds the name with a take.
    bool holds(const std::string& name) const;

private:
    void onTimer();
    void playNow(const std::string& name);
    void fillMissingPorts();

    GameSoundPorts m_ports;
    std::unique_ptr<audio::SoundPlayer> m_player;
    std::deque<std::string> m_queue;
    std::unique_ptr<ViewTimer> m_timer;
    std::map<std::string, std::string> m_lastTake;
    std::map<std::string, std::chrono::steady_clock::time_point> m_lastPlayed;
};

} // namespace sonvela::ui
