#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sdk/models/hangout.h"
#include "text/time_text.h"

namespace sonvela::format {

/// One row of the hangout mixer.
struct MixerEntry {
    enum class Kind : std::int32_t { Microphone = 0, Device = 1, App = 2 };
    enum class State : std::int32_t { On, Muted, NotOnStage, Off, Ready, Opening, Sending, Failed };
    Kind kind = Kind::Microphone;
    std::string name;
    int gainPercent = 100;
    State state = State::On;
    std::string error;
    bool operator==(const MixerEntry&) const = default;
};

/// One row of a hangout's people list.
struct RosterEntry {
    std::string name;
    std::string role;
    bool isOwner = false;
    bool onStage = false;
    bool handRaised = false;
    bool muted = false;
    bool speaking = false;
    int volumePercent = 100;
    bool centred = false;
};

/// Title, description, host with age and occupancy.
std::string hangoutRowLabel(const sdk::models::HangoutInfo& info, TimePoint now);
/// The trimmed title, or "Hangout".
std::string hangoutTitle(const std::string& title);
/// "2 on stage, 5 in audience", "empty room", or empty when unknown.
std::string occupancyText(const std::optional<sdk::models::HangoutOccupancy>& occupancy);
/// A people list row.
std::string rosterRowLabel(const RosterEntry& entry);
/// "Admin", "Moderator", "Host", "Speaker" or "Listener".
std::string rosterRoleText(const RosterEntry& entry);
/// "Microphone, 80%, not on stage".
std::string mixerRowLabel(const MixerEntry& entry);
/// "You, hello" or "<sender>, hello".
std::string chatLineText(const std::string& sender, const std::string& text, bool mine);
/// The input level in words or decibels.
std::string levelText(float level);
/// "80%".
std::string percentText(float fraction);
/// The name, or "system default" when empty.
std::string deviceName(const std::string& name);
/// The block's root mean square lies above 1% of full scale.
bool hasSignal(const std::int16_t* samples, std::size_t count);
/// The same for float samples.
bool hasSignal(const float* samples, std::size_t count);
/// Mean square strictly above threshold squared; an empty block has none.
template <typename Sample> bool rmsAbove(const Sample* samples, std::size_t count, double threshold) {
    if (count == 0 || samples == nullptr)
        return false;
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        s0 += double(samples[i]) * double(samples[i]);
        s1 += double(samples[i + 1]) * double(samples[i + 1]);
        s2 += double(samples[i + 2]) * double(samples[i + 2]);
        s3 += double(samples[i + 3]) * double(samples[i + 3]);
    }
    double sum = s0 + s1 + s2 + s3;
    for (; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return sum / double(count) > threshold * threshold;
}

} // namespace sonvela::format
