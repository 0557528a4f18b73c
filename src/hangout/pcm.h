#pragma once
// The one float to 16-bit conversion of hangout audio: clamp to [-1, 1], times 32767, rounded with
// halves away from zero, so full scale is -32767..32767. NaN becomes silence.

#include <cmath>
#include <cstdint>

namespace sonvela::hangout {

inline int16_t toPcm16(float x) {
    if (!(x == x))
        return 0;
    if (x > 1.0f)
        x = 1.0f;
    else if (x < -1.0f)
        x = -1.0f;
    return static_cast<int16_t>(std::lround(double(x) * 32767.0));
}

} // namespace sonvela::hangout
