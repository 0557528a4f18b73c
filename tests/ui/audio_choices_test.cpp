// What the hangout audio page writes: only the fields the member changed, devices by their place in
// the lists, and the slider's volume.

#include "ui/hangouts/audio_choices.h"

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

using hangout::EchoMode;
using hangout::HangoutAudioPrefs;

// Selection 0 is the system default, so list entries start at 1 and selection 2 means "Headset".
const std::vector<std::string> kInputs{"Desk mic", "Headset"};
const std::vector<std::string> kOutputs{"Speakers"};

// The microphone is deliberately not in kInputs: a merge that rewrote it from the control would
// lose its name.
HangoutAudioPrefs stored() {
    HangoutAudioPrefs p;
    p.inputDevice = "Unplugged mic";
    p.outputDevice = "Speakers";
    p.speakers = true;
    p.echo = EchoMode::On;
    p.spatial = true;
    p.volume = 0.4f;
    return p;
}

TEST(AudioChoices, FieldsTheMemberDidNotTouchKeepTheirValues) {
    // The controls show the defaults (the unplugged device as System default), and nothing changed.
    const AudioPageValues shown{};
    // The 0 says no field changed, so the stored values come back although the controls show
    // others.
    EXPECT_EQ(mergeAudioChoices(stored(), shown, 0, kInputs, kOutputs), stored());
}

TEST(AudioChoices, EachChangedFieldComesFromItsControl) {
    struct Case {
        const char* what;
        // Names the one field treated as changed; the remaining control values are defaults and
        // must not reach the result.
        unsigned field;
        AudioPageValues values;
        HangoutAudioPrefs expected;
    };
    // Builds the expected result from the stored preferences plus one change, so a write to a
    // second field also fails the comparison.
    auto with = [](auto change) {
        auto p = stored();
        change(p);
        return p;
    };
    // -1 means nothing is selected, and it falls back to a fixed choice, not to the stored one:
    // the stored speakers become headphones and echo On becomes Automatic.
    const Case cases[] = {
        {"System default stores the empty name", kMicrophoneField, {.microphone = 0}, with([](auto& p) {
             p.inputDevice.clear();
         })},
        {"a listed device stores its name", kMicrophoneField, {.microphone = 2}, with([](auto& p) {
             p.inputDevice = "Headset";
         })},
        {"a selection past the list is the default", kOutputField, {.output = 5}, with([](auto& p) {
             p.outputDevice.clear();
         })},
        {"no listening selection is headphones", kListeningField, {.listeningOn = -1}, with([](auto& p) {
             p.speakers = false;
         })},
        {"no echo selection is automatic", kEchoField, {.echo = -1}, with([](auto& p) {
             p.echo = EchoMode::Automatic;
         })},
        {"echo off", kEchoField, {.echo = 2}, with([](auto& p) { p.echo = EchoMode::Off; })},
        {"spatial off", kSpatialField, {.spatial = false}, with([](auto& p) { p.spatial = false; })},
        {"slider 0", kVolumeField, {.volume = 0}, with([](auto& p) { p.volume = 0.0f; })},
        {"slider 100", kVolumeField, {.volume = 100}, with([](auto& p) { p.volume = 1.0f; })},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergeAudioChoices(stored(), c.values, c.field, kInputs, kOutputs), c.expected) << c.what;
}

TEST(AudioChoices, TheSliderShowsTheVolumeRoundedHalfAway) {
    // 0.125 is exact in binary, so this is a true tie at 12.5; rounding ties to even would give
    // 12.
    EXPECT_EQ(volumeSliderValue(0.125f), 13);
    EXPECT_EQ(volumeSliderValue(1.0f), 100);
    EXPECT_EQ(volumeSliderValue(0.0f), 0);
}

} // namespace
} // namespace sonvela::ui
