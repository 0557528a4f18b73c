/*
 * Plays the program's cues from the sound pack, through the hangout's output when that route
 * accepts them and otherwise through a local player. Events come in through play, which applies
 * the switch and the throttle before handing over to preview.
 */
#include "app/interface_sounds.h"

#include "audio/sound_pack.h"
#include "audio/sound_player.h"
#include "platform/clock.h"

#include <algorithm>

namespace sonvela::app {

namespace {

constexpr auto kThrottle = std::chrono::milliseconds(500);

std::string entryOf(AppSound sound) {
    return std::string("app/") + appSoundRow(sound).name + ".wav";
}

} // namespace

InterfaceSounds::InterfaceSounds() : InterfaceSounds(Seams{}) {}

InterfaceSounds::InterfaceSounds(Seams seams) : m_seams(std::move(seams)) {
    // With a play function supplied, no player is created, and m_player stays null.
    if (!m_seams.play)
        m_player = audio::SoundPlayer::create();
}

InterfaceSounds::~InterfaceSounds() = default;

const audio::SoundPack& InterfaceSounds::pack() const {
    return m_seams.pack ? *m_seams.pack : soundPack();
}

void InterfaceSounds::play(AppSound sound) {
    if (!isEnabled(sound))
        return;
    const auto now = (m_seams.clock ? *m_seams.clock : platform::systemClock()).now();
    // One slot per sound, so different cues don't hold each other back. With calls at 0, 300 and
    // 600 ms, the second is dropped and the third sounds.
    auto& last = m_lastPlayed[static_cast<std::size_t>(sound)];
    // A suppressed call leaves the window where it was: it counts from the last play that sounded.
    if (last && now - *last < kThrottle)
        return;
    last = now;
    preview(sound);
}

void InterfaceSounds::preview(AppSound sound) {
    const std::string entry = entryOf(sound);
    const float level = volume();
    if (m_seams.hangout) {
        const ClipLoader loader = [&source = pack(), entry] { return source.read(entry); };
        // False from the route falls through to the local player.
        if (m_seams.hangout(entry, loader, level))
            return;
    }
    auto bytes = pack().read(entry);
    if (!bytes)
        return; // a missing entry is silent
    if (m_seams.play)
        m_seams.play(std::move(*bytes), level);
    else if (m_player)
        m_player->play(std::move(*bytes), level);
}

} // namespace sonvela::app
