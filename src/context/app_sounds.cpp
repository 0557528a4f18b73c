/*
 * Maps each interface sound to its row of names and passes the switches and volume on to the
 * stored preferences, keyed by the row's name.
 */
#include "context/app_sounds.h"

#include "audio/sound_pack.h"
#include "context/prefs.h"

#include <algorithm>

namespace sonvela::app {

const std::array<AppSoundRow, 3>& appSoundRows() {
    static const std::array<AppSoundRow, 3> rows = {{
        {AppSound::NewMessage, "new-message", "New message"},
        {AppSound::NewNotification, "new-notification", "New notification"},
        {AppSound::NewVoxlet, "new-voxlet", "New voxlet"},
    }};
    return rows;
}

// Searches by the enumerator, not by position. The result is dereferenced unchecked, so a new
// enumerator needs its row, and the array its larger size, before anything asks for it.
const AppSoundRow& appSoundRow(AppSound sound) {
    const auto& rows = appSoundRows();
    return *std::find_if(rows.begin(), rows.end(),
                         [sound](const AppSoundRow& row) { return row.sound == sound; });
}

bool AppSounds::isEnabled(AppSound sound) {
    return Prefs::soundEnabled(appSoundRow(sound).name);
}

void AppSounds::setEnabled(AppSound sound, bool on) {
    Prefs::setSoundEnabled(appSoundRow(sound).name, on);
}

float AppSounds::volume() {
    return Prefs::soundsVolume();
}

void AppSounds::setVolume(float volume) {
    Prefs::setSoundsVolume(volume);
}

const audio::SoundPack& AppSounds::soundPack() {
    return audio::soundPack();
}

} // namespace sonvela::app
