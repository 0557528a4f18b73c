/*
 * Saves the name and sets it process-wide before reopening, since reopenOutput is passed no name;
 * a null player is skipped.
 */
#include "app/commands/output_device.h"

#include "audio/content_player.h"
#include "audio/device_choice.h"
#include "context/prefs.h"

namespace sonvela::app {

void changeOutputDevice(const std::string& name, audio::ContentPlayer* mainPlayer) {
    Prefs::setAudioOutput(name);
    audio::setOutputDeviceName(name);
    if (mainPlayer)
        mainPlayer->reopenOutput();
}

} // namespace sonvela::app
