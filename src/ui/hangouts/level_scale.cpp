/*
 * Maps a linear level to a bar fraction and keeps the falling fraction between readings.
 */
#include "ui/hangouts/level_scale.h"

#include <algorithm>
#include <cmath>

namespace sonvela::ui {

float levelToBar(float level) {
    // Negated so that NaN also returns 0; a level of 0.1 is -20 dB and gives 1 - 20/60 = 0.67.
    if (!(level > 0.0f))
        return 0.0f;
    const float t = 1.0f + 20.0f * std::log10(std::min(level, 1.0f)) / 60.0f;
    return std::clamp(t, 0.0f, 1.0f);
}

bool MeterState::feed(float reading) {
    float shown = std::max(level * 0.7f, levelToBar(reading));
    if (shown < 0.01f)
        shown = 0.0f;
    const bool nextHot = reading > 0.9f;
    if (std::fabs(shown - level) < 0.005f && nextHot == hot)
        return false;
    level = shown;
    hot = nextHot;
    return true;
}

} // namespace sonvela::ui
