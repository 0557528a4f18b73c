/*
 * Converts between the page's control positions and the stored audio preferences, copying only the
 * fields whose bit is set.
 */
#include "ui/hangouts/audio_choices.h"

#include <algorithm>
#include <cmath>

namespace sonvela::ui {

namespace {

/// The name at a 1-based selection; empty for "System default", none and beyond the list.
std::string nameAt(const std::vector<std::string>& names, int selection) {
    if (selection < 1 || selection > static_cast<int>(names.size()))
        return {};
    return names[static_cast<std::size_t>(selection - 1)];
}

} // namespace

hangout::HangoutAudioPrefs mergeAudioChoices(hangout::HangoutAudioPrefs current,
                                             const AudioPageValues& values, unsigned changed,
                                             const std::vector<std::string>& inputNames,
                                             const std::vector<std::string>& outputNames) {
    if (changed & kMicrophoneField)
        current.inputDevice = nameAt(inputNames, values.microphone);
    if (changed & kOutputField)
        current.outputDevice = nameAt(outputNames, values.output);
    if (changed & kListeningField)
        current.speakers = values.listeningOn == 1;
    // Selection 0, and -1 for none, both end as Automatic.
    if (changed & kEchoField)
        current.echo = values.echo == 1   ? hangout::EchoMode::On
                       : values.echo == 2 ? hangout::EchoMode::Off
                                          : hangout::EchoMode::Automatic;
    if (changed & kSpatialField)
        current.spatial = values.spatial;
    if (changed & kVolumeField)
        current.volume = static_cast<float>(std::clamp(values.volume, 0, 100)) / 100.0f;
    return current;
}

int volumeSliderValue(float volume) {
    // NaN would pass through the clamp unchanged and has no meaningful rounding, so it counts as
    // full volume, as infinities do.
    if (!std::isfinite(volume))
        return 100;
    // Rounding keeps the slider steady: 0.35 as a float is slightly below 0.35, and truncating
    // would show 34.
    return static_cast<int>(std::lround(static_cast<double>(std::clamp(volume, 0.0f, 1.0f)) * 100.0));
}

} // namespace sonvela::ui
