/*
 * Plays named game sounds one after another. play() queues the names, onTimer() takes one at a
 * time, and playNow() picks a take and sends it to the running hangout's stage or, failing that,
 * to the app's own player. Everything outside the class is reached through the ports, which both
 * constructors complete with defaults before the timer is made.
 */
#include "ui/games/game_sounds.h"

#include "audio/sound_pack.h"
#include "audio/sound_player.h"
#include "hangout/session/hangout_session.h"

#include <wx/config.h>

#include <algorithm>
#include <cmath>

namespace sonvela::ui {
namespace {

constexpr auto kPacing = std::chrono::milliseconds(150);
// Shorter than the pacing, so a name queued twice in a row is still heard twice; it stops separate
// play() calls from doubling a sound.
constexpr auto kSameNameGap = std::chrono::milliseconds(100);

double clampVolume(double volume) {
    // Comparisons with NaN are false, so clamp would let it through; it becomes full volume
    // instead. Otherwise 1.7 gives 1.0 and -0.2 gives 0.0.
    if (std::isnan(volume))
        return 1.0;
    return std::clamp(volume, 0.0, 1.0);
}

} // namespace

bool gameSoundsEnabled() {
    bool on = true;
    wxConfigBase::Get()->Read(kGameSoundsKey, &on, true);
    return on;
}

bool setGameSoundsEnabled(bool on) {
    auto* config = wxConfigBase::Get();
    config->Write(kGameSoundsKey, on);
    return config->Flush();
}

float gameSoundVolume() {
    double volume = 1.0;
    wxConfigBase::Get()->Read(kGameSoundVolumeKey, &volume, 1.0);
    return static_cast<float>(clampVolume(volume));
}

bool setGameSoundVolume(float volume) {
    auto* config = wxConfigBase::Get();
    config->Write(kGameSoundVolumeKey, clampVolume(volume));
    return config->Flush();
}

// The ports keep a reference to the session, so it must outlive this object. Every state other
// than Idle counts as active.
GameSounds::GameSounds(hangout::HangoutSession& hangout) {
    m_ports.hangoutActive = [&hangout] { return hangout.state() != hangout::HangoutState::Idle; };
    m_ports.playOnStage = [&hangout](const std::string& clip, const ClipLoader& loader, float volume) {
        return hangout.playClip(clip, loader, volume);
    };
    fillMissingPorts();
}

GameSounds::GameSounds(GameSoundPorts ports) : m_ports(std::move(ports)) {
    fillMissingPorts();
}

GameSounds::~GameSounds() = default;

// Ports already given are kept. The bank and playOnStage get no default here, so playNow() checks
// them before use.
void GameSounds::fillMissingPorts() {
    if (!m_ports.now)
        m_ports.now = [] { return std::chrono::steady_clock::now(); };
    if (!m_ports.pick)
        m_ports.pick = randomTakeIndex;
    if (!m_ports.timers)
        m_ports.timers = toolkitTimers();
    if (!m_ports.enabled)
        m_ports.enabled = gameSoundsEnabled;
    if (!m_ports.volume)
        m_ports.volume = gameSoundVolume;
    if (!m_ports.hangoutActive)
        m_ports.hangoutActive = [] { return false; };
    if (!m_ports.readEntry)
        m_ports.readEntry = [](const std::string& entry) { return audio::soundPack().read(entry); };
    if (!m_ports.playOwn) {
        // The player opens its output only on its first sound.
        m_ports.playOwn = [this](std::vector<uint8_t> bytes, float volume) {
            // If no player could be made, the next sound tries again.
            if (!m_player)
                m_player = audio::SoundPlayer::create();
            if (m_player)
                m_player->play(std::move(bytes), volume);
        };
    }
    m_timer = m_ports.timers(*this, [this] { onTimer(); });
}

void GameSounds::play(const std::vector<std::string>& names) {
    if (names.empty() || !m_ports.enabled())
        return;
    // While names wait, new ones only join the queue and the timer reaches them. On an idle queue
    // the first name plays within this call: three names start at about 0, 150 and 300 ms.
    const bool idle = m_queue.empty() && !m_timer->running();
    m_queue.insert(m_queue.end(), names.begin(), names.end());
    if (!idle)
        return;
    onTimer();
}

void GameSounds::onTimer() {
    // Names queued before sounds were switched off still play: the chain was already promised.
    if (m_queue.empty())
        return;
    const std::string name = std::move(m_queue.front());
    m_queue.pop_front();
    playNow(name);
    if (!m_queue.empty())
        m_timer->start(kPacing, true);
}

// Looks only in soundBank(), whereas holds() prefers a bank given through the ports.
bool GameSounds::hasSound(const std::string& name) {
    const auto& bank = soundBank();
    const auto found = bank.find(name);
    return found != bank.end() && !found->second.empty();
}

bool GameSounds::holds(const std::string& name) const {
    const SoundBank& bank = m_ports.bank ? *m_ports.bank : soundBank();
    const auto found = bank.find(name);
    return found != bank.end() && !found->second.empty();
}

void GameSounds::playNow(const std::string& name) {
    const SoundBank& bank = m_ports.bank ? *m_ports.bank : soundBank();
    const auto found = bank.find(name);
    if (found == bank.end() || found->second.empty())
        return;
    // The gap runs from the last play that was let through: after one at 0 ms, a repeat at 60 ms
    // is dropped without being recorded, and one at 120 ms plays.
    const auto now = m_ports.now();
    if (const auto last = m_lastPlayed.find(name);
        last != m_lastPlayed.end() && now - last->second < kSameNameGap)
        return;
    // Recorded before the attempt: a failed play still counts for the gap and the next take.
    m_lastPlayed[name] = now;
    const std::string take = chooseTake(found->second, m_lastTake[name], m_ports.pick);
    m_lastTake[name] = take;

    const std::string entry = "games/" + take + ".flac";
    const float volume = m_ports.volume();
    // Copied into the loader, so that the loader does not depend on this object whenever it is
    // run.
    auto read = m_ports.readEntry;
    // When the stage does not take the clip, the same take plays through the own player; an entry
    // that cannot be read stays silent.
    if (m_ports.hangoutActive() && m_ports.playOnStage &&
        m_ports.playOnStage(
            "game/" + take, [read, entry] { return read(entry); }, volume))
        return;
    if (auto bytes = m_ports.readEntry(entry))
        m_ports.playOwn(std::move(*bytes), volume);
}

} // namespace sonvela::ui
