// Digital silence: most voices of a room are silent most of the time, and the mixer passes their
// blocks over rather than filter zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace purlbeam {

/// Whether n samples are all zeros (of either sign). Runs of 32 are tested without an early exit, so
/// they run in vector lanes; a sounding block is told after its first run.
inline bool isDigitalSilence(const float* samples, size_t n) {
    constexpr size_t kRun = 32;
    for (size_t from = 0; from < n; from += kRun) {
        const size_t to = from + kRun < n ? from + kRun : n;
        uint32_t bits = 0;
        for (size_t i = from; i < to; ++i) {
            uint32_t b;
            std::memcpy(&b, samples + i, sizeof b);
            bits |= b << 1; // the sign bit shifted out
        }
        if (bits)
            return false;
    }
    return true;
}

} // namespace purlbeam
