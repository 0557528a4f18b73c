#pragma once
// The mixer's rows, menu and spoken texts as plain functions: the microphone row and one row per
// extra source, what the row menu offers, and what the member hears after switching or adding a
// source. No toolkit types here.

#include "hangout/session/audio_ports.h"
#include "text/hangout_text.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sonvela::hangout {
class HangoutSession;
}

namespace sonvela::ui {

/// What the rows are made of, read from the session and its send mix.
struct MixerInputs {
    float micGain = 1.0f;
    bool publishing = false;
    bool micMuted = false;
    std::vector<hangout::ExtraInput> sources;
    std::function<std::pair<hangout::SourceState, std::string>(const std::string& name)> sourceState;
};

MixerInputs mixerInputs(const hangout::HangoutSession& session);
/// The microphone first, then the sources in the order added.
std::vector<format::MixerEntry> mixerRows(const MixerInputs& inputs);

/// "source:" and the name.
std::string sourceKey(const std::string& name);
/// "mic" for the microphone row, else its source key.
std::string mixerKey(const format::MixerEntry& row);
/// A gain as a whole percentage, halves away from zero; NaN reads as 100.
int gainPercent(float gain);

enum class MixerAction {
    Toggle,
    LevelMenu,
    Louder,
    Quieter,
    CheckLevel,
    Remove,
    Separator,
    AddDevice,
    AddApp
};

struct MixerMenuItem {
    MixerAction action = MixerAction::Separator;
    std::string label;
};

/// The row menu in order: the on/off or mute item where it applies, the level choices, louder,
/// quieter, the level check, Remove for sources only, then the two ways of adding a source.
std::vector<MixerMenuItem> mixerMenuItems(const format::MixerEntry& row, bool publishing, bool micMuted);

/// Whether the row counts as on (what the strip's "On" box shows).
bool rowIsOn(const format::MixerEntry& row);
/// What the member hears after switching a source; `state` is read right after the switch.
std::string sourceSwitchedText(const std::string& name, bool turnedOn, hangout::SourceState state,
                               const std::string& detail);
/// What the member hears after adding a source.
std::string sourceAddedText(const std::string& name, hangout::SourceState state, const std::string& detail,
                            bool sendExtras);
/// Why a source cannot be measured; empty when it is sending and the check may start.
std::string levelCheckRefusal(const std::string& name, hangout::SourceState state, const std::string& detail);
/// The spoken result of a check: the peak after the gain, capped at full scale.
std::string levelCheckResult(float peak, float gain);

/// The program-sound refusal on this platform: there is no sound server to ask.
inline constexpr const char* kNoAppCapture =
    "Sending one app's sound needs a PulseAudio sound server. Add a virtual cable as an input device "
    "instead.";

} // namespace sonvela::ui
