#pragma once
// What the hangout audio settings page stores: the session's current choices with only the fields
// the member changed on the page taken from its controls. A device that is not plugged in keeps its
// stored name until the member picks another entry, and a change made elsewhere while the page is
// open (the volume hotkeys) is not written back over. No toolkit types here.

#include "hangout/hangout_audio_prefs.h"

#include <string>
#include <vector>

namespace sonvela::ui {

/// One bit per control of the page.
enum AudioField : unsigned {
    kMicrophoneField = 1u << 0,
    kOutputField = 1u << 1,
    kListeningField = 1u << 2,
    kEchoField = 1u << 3,
    kSpatialField = 1u << 4,
    kVolumeField = 1u << 5,
};

/// The page's controls as they stand: choice selections (-1 for none), the box and the slider.
struct AudioPageValues {
    int microphone = 0;
    int output = 0;
    int listeningOn = 0;
    int echo = 0;
    bool spatial = false;
    int volume = 100;
};

/// The choices to apply: `current` with each field in `changed` taken from `values`.
hangout::HangoutAudioPrefs mergeAudioChoices(hangout::HangoutAudioPrefs current,
                                             const AudioPageValues& values, unsigned changed,
                                             const std::vector<std::string>& inputNames,
                                             const std::vector<std::string>& outputNames);

/// The slider position for a stored volume: 0..100, halves away from zero.
int volumeSliderValue(float volume);

} // namespace sonvela::ui
