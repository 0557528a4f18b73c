/*
 * Turns a slider key into the time to seek to and words a position as text; both functions work on
 * their arguments alone, in seconds.
 */
#include "playback/position_keys.h"

#include "text/time_text.h"

#include <algorithm>

namespace sonvela::playback {

std::optional<double> positionKeyTarget(PositionKey key, int digit, double p, double d) {
    double target = 0;
    switch (key) {
    case PositionKey::Home:
        target = 0;
        break;
    case PositionKey::End:
        if (d <= 0)
            return std::nullopt;
        target = d;
        break;
    case PositionKey::Back:
        target = p - 5;
        break;
    case PositionKey::Forward:
        target = p + 5;
        break;
    case PositionKey::PageBack:
        target = p - 30;
        break;
    case PositionKey::PageForward:
        target = p + 30;
        break;
    case PositionKey::Digit:
        if (d <= 0 || digit < 0 || digit > 9)
            return std::nullopt;
        // Digit 3 at a duration of 190 s gives 57 s; the 10.0 keeps the fraction that integer
        // division would drop.
        target = digit / 10.0 * d;
        break;
    }
    // Back at 3 s gives -2, raised to 0; Forward at 188 of 190 s is held at 190.
    target = std::max(target, 0.0);
    if (d > 0)
        target = std::min(target, d);
    return target;
}

std::string positionText(double position, double duration) {
    std::string text = format::durationText(position);
    if (duration > 0)
        text += " of " + format::durationText(duration);
    return text;
}

} // namespace sonvela::playback
