/*
 * Words the hangout screens: room rows, people, mixer sources, chat lines and input levels. Row
 * functions start from a name or title and append the parts that apply, with rosterRowLabel taking
 * the role from rosterRoleText and hangoutRowLabel the crowd from occupancyText. The level
 * functions accept raw floats, so they deal with not-a-number and extreme values before rounding.
 * The hasSignal overloads differ in their threshold and leave the arithmetic to rmsAbove.
 */
#include "text/hangout_text.h"

#include <cmath>

#include <fmt/format.h>

#include "text/voxlet_text.h"

namespace sonvela::format {

std::string hangoutTitle(const std::string& title) {
    std::string t = trim(title);
    return t.empty() ? std::string("Hangout") : t;
}

std::string occupancyText(const std::optional<sdk::models::HangoutOccupancy>& occupancy) {
    // Unknown occupancy gives an empty string, which hangoutRowLabel skips, while a known count of
    // zero is spoken as an empty room.
    if (!occupancy)
        return {};
    if (occupancy->on_stage != 0)
        return fmt::format("{} on stage, {} in audience", occupancy->on_stage, occupancy->audience);
    if (occupancy->audience == 0)
        return "empty room";
    return fmt::format("no one on stage, {} in audience", occupancy->audience);
}

std::string hangoutRowLabel(const sdk::models::HangoutInfo& info, TimePoint now) {
    std::string host = displayNameOf(info.owner);
    if (host.empty())
        host = "Unknown host";
    std::string started = "started by " + host;
    // When the creation time doesn't parse, the host is still named and just the age is missing.
    if (const auto created = parseTimestamp(info.created_at))
        started += " " + relativeTimeText(*created, now);
    std::string row = hangoutTitle(info.title);
    for (const std::string& part : {info.description ? trim(*info.description) : std::string(), started,
                                    occupancyText(info.occupancy)}) {
        if (part.empty())
            continue;
        row += ", " + part;
    }
    return row;
}

std::string rosterRoleText(const RosterEntry& entry) {
    // The first match wins, so the role outranks ownership: an owner whose role is "admin" reads
    // as "Admin", not "Host". A role other than these two falls through to the flags.
    if (entry.role == "admin")
        return "Admin";
    if (entry.role == "mod")
        return "Moderator";
    if (entry.isOwner)
        return "Host";
    if (entry.onStage)
        return "Speaker";
    return "Listener";
}

std::string rosterRowLabel(const RosterEntry& entry) {
    std::string row = entry.name + ", " + rosterRoleText(entry);
    // The owner counts as staged even when onStage is false, and so gets a muted state and no
    // raised hand.
    const bool staged = entry.isOwner || entry.onStage;
    if (entry.handRaised && !staged)
        row += ", Hand raised";
    // Only the stage sends sound: a listener is neither muted nor unmuted.
    if (staged)
        row += entry.muted ? ", Muted" : ", Unmuted";
    if (entry.speaking)
        row += ", Currently speaking";
    // Volume is spoken when it differs from the default of 100, which keeps ordinary rows short.
    if (entry.volumePercent != 100)
        row += fmt::format(", volume {}%", entry.volumePercent);
    if (entry.centred)
        row += ", centred";
    return row;
}

std::string mixerRowLabel(const MixerEntry& entry) {
    using Kind = MixerEntry::Kind;
    using State = MixerEntry::State;
    std::string label = entry.kind == Kind::Microphone ? std::string("Microphone")
                        : entry.kind == Kind::App      ? entry.name + ", app"
                                                       : entry.name + ", device";
    std::string state;
    switch (entry.state) {
    case State::On:
        state = "on";
        break;
    case State::Muted:
        state = "muted";
        break;
    case State::NotOnStage:
        state = "not on stage";
        break;
    case State::Off:
        state = "off";
        break;
    case State::Ready:
        // On but not sent (off the stage, or Send extra sources off): "ready" read as if it were.
        state = "not sending";
        break;
    case State::Opening:
        state = "opening";
        break;
    case State::Sending:
        state = "sending";
        break;
    case State::Failed:
        // A failure's own message replaces the general wording when there is one. The gain is
        // still spoken before it.
        state = entry.error.empty() ? std::string("didn't open") : entry.error;
        break;
    }
    return fmt::format("{}, {}%, {}", label, entry.gainPercent, state);
}

std::string chatLineText(const std::string& sender, const std::string& text, bool mine) {
    return (mine ? std::string("You") : sender) + ", " + text;
}

std::string levelText(float level) {
    // Not-a-number reads as no input rather than an undefined rounding.
    if (!(level >= 0.01f))
        return "Very quiet or no input";
    if (level > 0.9f)
        return "Very loud, may be clipping";
    // The checks above leave levels from 0.01 to 0.9, so the logarithm is finite. 0.01 gives -40
    // decibels and 0.5 gives about -6.02, spoken as -6.
    return fmt::format("Level {} decibels", std::lround(20.0f * std::log10(level)));
}

std::string percentText(float fraction) {
    const float scaled = fraction * 100.0f;
    // lroundf is undefined past the range of long; such fractions are not percentages anyone shows.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e15f)
        return "0%";
    return fmt::format("{}%", std::lround(scaled));
}

std::string deviceName(const std::string& name) {
    return name.empty() ? std::string("system default") : name;
}

bool hasSignal(const std::int16_t* samples, std::size_t count) {
    // 327.68 is 1% of 32768, the full scale of 16-bit samples, so it matches the 0.01 used for
    // floats. Change both together, or the same sound would be judged differently by format.
    return rmsAbove(samples, count, static_cast<double>(327.68f));
}

bool hasSignal(const float* samples, std::size_t count) {
    return rmsAbove(samples, count, static_cast<double>(0.01f));
}

} // namespace sonvela::format
