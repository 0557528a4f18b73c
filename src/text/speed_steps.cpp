/*
 * Picks and words playback speeds from the SpeedSteps table. stepSpeed returns the first match it
 * meets, so it relies on the table staying in ascending order.
 */
#include "text/speed_steps.h"

#include <cmath>

#include <fmt/format.h>

namespace sonvela::format {

float snapSpeed(float x) {
    if (std::isnan(x))
        return 1.0f;
    x = std::fmin(std::fmax(x, 0.5f), 2.0f);
    float best = 0.5f;
    for (float step : SpeedSteps)
        if (std::fabs(step - x) < std::fabs(best - x))
            best = step;
    return best;
}

float stepSpeed(float current, bool faster) {
    // Treats a nearly exact speed as being on its step: from 1.2499, faster gives 1.5 instead of
    // 1.25 again.
    constexpr float kTolerance = 0.001f;
    if (faster) {
        for (float step : SpeedSteps)
            if (step > current + kTolerance)
                return step;
        return 2.0f;
    }
    for (auto it = SpeedSteps.rbegin(); it != SpeedSteps.rend(); ++it)
        if (*it < current - kTolerance)
            return *it;
    return 0.5f;
}

std::string speedText(float x) {
    // fmt ignores the global locale, so a comma-decimal locale still reads "1.25×".
    std::string text = fmt::format("{:.2f}", static_cast<double>(x));
    // "1.50" becomes "1.5" and "2.00" becomes "2", since the bare point goes last.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text + "\xC3\x97";
}

} // namespace sonvela::format
