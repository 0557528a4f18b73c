/*
 * Plays the program's short sounds from the sound pack, under a switch for each sound and one
 * volume, both kept in the preferences. A play passes the switch and then the throttle before it
 * reaches preview, which offers the clip to the hangout route and falls back to the local player.
 * Switches and volume are read afresh on each play, so a change applies to the next sound.
 */
#include "app/app_sounds.h"

#include "audio/sound_pack.h"
#include "audio/sound_player.h"
#include "platform/clock.h"

#include <wx/config.h>

#include <algorithm>
#include <cmath>

namespace sonvela::app {

namespace {

constexpr auto kThrottle = std::chrono::milliseconds(500);

wxString switchKey(AppSound sound) {
    return "/Sounds/" + wxString::FromUTF8(appSoundRow(sound).name);
}

float clampVolume(double value) {
    if (!std::isfinite(value))
        return 1.0f;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

std::string entryOf(AppSound sound) {
    return std::string("app/") + appSoundRow(sound).name + ".wav";
}

} // namespace

// The middle text is both a preferences key and a pack path: "new-message" gives
// "/Sounds/new-message" and "app/new-message.wav". Renaming it loses the member's stored switch.
const std::array<AppSoundRow, 3>& appSoundRows() {
    static const std::array<AppSoundRow, 3> rows = {{
        {AppSound::NewMessage, "new-message", "New message"},
        {AppSound::NewNotification, "new-notification", "New notification"},
        {AppSound::NewVoxlet, "new-voxlet", "New voxlet"},
    }};
    return rows;
}

// Each AppSound value needs a row, since the search result is dereferenced without an end check.
const AppSoundRow& appSoundRow(AppSound sound) {
    const auto& rows = appSoundRows();
    return *std::find_if(rows.begin(), rows.end(),
                         [sound](const AppSoundRow& row) { return row.sound == sound; });
}

AppSounds::AppSounds() : AppSounds(Seams{}) {}

AppSounds::AppSounds(Seams seams) : m_seams(std::move(seams)) {
    if (!m_seams.play)
        m_player = audio::SoundPlayer::create();
}

AppSounds::~AppSounds() = default;

bool AppSounds::isEnabled(AppSound sound) {
    return wxConfigBase::Get()->ReadBool(switchKey(sound), true);
}

void AppSounds::setEnabled(AppSound sound, bool on) {
    auto* config = wxConfigBase::Get();
    config->Write(switchKey(sound), on);
    config->Flush();
}

float AppSounds::volume() {
    double value = 1.0;
    if (!wxConfigBase::Get()->Read(prefkeys::kSoundsVolume, &value, 1.0))
        return 1.0f;
    return clampVolume(value);
}

void AppSounds::setVolume(float volume) {
    auto* config = wxConfigBase::Get();
    config->Write(prefkeys::kSoundsVolume, static_cast<double>(clampVolume(volume)));
    config->Flush();
}

const audio::SoundPack& AppSounds::soundPack() {
    return audio::soundPack();
}

const audio::SoundPack& AppSounds::pack() const {
    return m_seams.pack ? *m_seams.pack : soundPack();
}

void AppSounds::play(AppSound sound) {
    if (!isEnabled(sound))
        return;
    const auto now = (m_seams.clock ? *m_seams.clock : platform::systemClock()).now();
    // Each sound has its own window, so a new message never silences a notification. With plays at
    // 0, 400 and 600 ms, the second is dropped and the third sounds.
    auto& last = m_lastPlayed[static_cast<std::size_t>(sound)];
    // A suppressed call leaves the window where it was: it counts from the last play that sounded.
    if (last && now - *last < kThrottle)
        return;
    last = now;
    preview(sound);
}

// Skips the switch and the throttle, so a sound that is turned off can still be heard through
// here.
void AppSounds::preview(AppSound sound) {
    const std::string entry = entryOf(sound);
    const float level = volume();
    if (m_seams.hangout) {
        // The entry name is copied but the pack is held by reference, so the pack must outlive the
        // loader.
        const ClipLoader loader = [&source = pack(), entry] { return source.read(entry); };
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
