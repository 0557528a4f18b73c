#pragma once
// The sound formats the program plays, checked before anything is allocated for a sound: a file's
// header may declare any rate and channel count, and a converter built for a rate of two billion
// takes seconds and gigabytes before it gives up.

#include <cstdint>

namespace sonvela::audio {

inline constexpr std::uint64_t kLowestSampleRate = 8000;
inline constexpr std::uint64_t kHighestSampleRate = 384000;
/// 7.1 sound; the mixers take what they need of the first channels.
inline constexpr std::uint64_t kMostChannels = 8;

/// Whether a sound of this rate and channel count is played at all.
constexpr bool playableFormat(std::int64_t rate, std::int64_t channels) {
    return rate >= std::int64_t(kLowestSampleRate) && rate <= std::int64_t(kHighestSampleRate) &&
           channels >= 1 && channels <= std::int64_t(kMostChannels);
}

} // namespace sonvela::audio
