/*
 * Turns the session's sound state into the rows, menus and sentences of the mixer. mixerInputs
 * gathers what is needed from the session, and mixerRows builds the entries from it, microphone
 * first and then the sources in their given order. The keys, the menus and the on/off test work
 * from such an entry, while the sentences take a source's name, state and failure detail. Nothing
 * is stored here, so callers build the rows again after a change.
 */
#include "ui/hangouts/mixer_rows.h"

#include "hangout/session/hangout_session.h"
#include "ui/hangouts/person_menu.h"

#include <algorithm>
#include <cmath>

namespace sonvela::ui {

using Entry = format::MixerEntry;
using hangout::SourceState;

// The gain and the two flags are read now, but sourceState asks the mix at each call through a
// reference, so the inputs must not outlive the session's mix.
MixerInputs mixerInputs(const hangout::HangoutSession& session) {
    const auto& mix = session.sendMix();
    return {.micGain = mix.micGain.load(),
            .publishing = session.publishing(),
            .micMuted = session.micMuted(),
            .sources = mix.sources(),
            .sourceState = [&mix](const std::string& name) { return mix.sourceState(name); }};
}

int gainPercent(float gain) {
    return volumePercent(gain);
}

std::vector<Entry> mixerRows(const MixerInputs& inputs) {
    std::vector<Entry> rows;
    Entry mic;
    mic.kind = Entry::Kind::Microphone;
    mic.name = "Microphone";
    mic.gainPercent = gainPercent(inputs.micGain);
    // Being off the stage wins over being muted: a muted microphone that isn't publishing shows as
    // NotOnStage.
    mic.state = !inputs.publishing ? Entry::State::NotOnStage
                : inputs.micMuted  ? Entry::State::Muted
                                   : Entry::State::On;
    rows.push_back(std::move(mic));
    for (const auto& source : inputs.sources) {
        Entry row;
        row.kind = source.kind == hangout::ExtraInput::Kind::App ? Entry::Kind::App : Entry::Kind::Device;
        row.name = source.name;
        row.gainPercent = gainPercent(source.gain);
        // Inputs without a state function are allowed; their sources all count as Off.
        const auto [state, detail] =
            inputs.sourceState ? inputs.sourceState(source.name) : std::pair{SourceState::Off, std::string()};
        switch (state) {
        case SourceState::Off:
            row.state = Entry::State::Off;
            break;
        case SourceState::NotRunning:
            // The source is switched on but not running, so it gets a state apart from Off and
            // rowIsOn still counts it as on.
            row.state = Entry::State::Ready;
            break;
        case SourceState::Opening:
            row.state = Entry::State::Opening;
            break;
        case SourceState::Sending:
            row.state = Entry::State::Sending;
            break;
        case SourceState::Failed:
            row.state = Entry::State::Failed;
            row.error = detail;
            break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The prefix keeps a source that is itself named "mic" apart from the microphone: "source:mic"
// against "mic". Sources sharing a name share a key.
std::string sourceKey(const std::string& name) {
    return "source:" + name;
}

std::string mixerKey(const Entry& row) {
    return row.kind == Entry::Kind::Microphone ? std::string("mic") : sourceKey(row.name);
}

// The two flags matter only for the microphone, which has no toggle while off the stage and can't
// be removed.
std::vector<MixerMenuItem> mixerMenuItems(const Entry& row, bool publishing, bool micMuted) {
    using A = MixerAction;
    std::vector<MixerMenuItem> items;
    const bool isMic = row.kind == Entry::Kind::Microphone;
    if (isMic) {
        if (publishing)
            items.push_back({A::Toggle, micMuted ? "Un&mute microphone\tSpace" : "&Mute microphone\tSpace"});
    } else {
        // A failed or waiting source still offers "Turn off", in step with rowIsOn.
        items.push_back({A::Toggle, row.state == Entry::State::Off ? "Turn &on\tSpace" : "Turn &off\tSpace"});
    }
    items.push_back({A::LevelMenu, "&Level"});
    items.push_back({A::Louder, "Lou&der\tCtrl+Right"});
    items.push_back({A::Quieter, "&Quieter\tCtrl+Left"});
    items.push_back({A::CheckLevel, "&Check level"});
    if (!isMic)
        items.push_back({A::Remove, "&Remove\tDelete"});
    items.push_back({A::Separator, {}});
    items.push_back({A::AddDevice, "Add &input device\xE2\x80\xA6"});
    items.push_back({A::AddApp, "Add &app playing sound\xE2\x80\xA6"});
    return items;
}

bool rowIsOn(const Entry& row) {
    return row.kind == Entry::Kind::Microphone ? row.state == Entry::State::On
                                               : row.state != Entry::State::Off;
}

std::string sourceSwitchedText(const std::string& name, bool turnedOn, SourceState state,
                               const std::string& detail) {
    if (!turnedOn)
        return name + " off";
    // The detail must read on after "it": "could not be opened" gives "Radio on, but it could not
    // be opened". levelCheckRefusal puts the same kind of phrase right after the name.
    if (state == SourceState::Failed)
        return name + " on, but it " + detail;
    if (state == SourceState::Sending)
        return name + " on, sending";
    return name + " on";
}

std::string sourceAddedText(const std::string& name, SourceState state, const std::string& detail,
                            bool sendExtras) {
    std::string text = "Added " + name;
    switch (state) {
    case SourceState::Sending:
        return text + ", sending";
    case SourceState::Opening:
        return text + ", opening";
    case SourceState::Failed:
        return text + ", but it " + detail;
    default:
        // Reached for Off and NotRunning, where the hint depends on whether extra sources are
        // being sent.
        return text + (sendExtras ? ". It sends while you're on the stage."
                                  : ". Turn on Send extra sources to send it.");
    }
}

// An empty result means the check can go ahead, which is so only for a source that is sending.
std::string levelCheckRefusal(const std::string& name, SourceState state, const std::string& detail) {
    switch (state) {
    case SourceState::Off:
        return name + " is off";
    case SourceState::Failed:
        return name + " " + detail;
    case SourceState::NotRunning:
        return name +
               " isn't sending. Extra sources send while you're on the stage, with Send extra sources on.";
    case SourceState::Opening:
        return name + " is still opening";
    case SourceState::Sending:
        break;
    }
    return {};
}

std::string levelCheckResult(float peak, float gain) {
    // A peak of 0.8 at gain 1.5 makes 1.2, which is capped at 1.0, full scale.
    const float scaled = peak * gain;
    // NaN or a negative gain reads as silence rather than an undefined level.
    return format::levelText(std::isfinite(scaled) ? std::min(1.0f, scaled) : 0.0f);
}

} // namespace sonvela::ui
