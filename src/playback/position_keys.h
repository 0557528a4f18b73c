#pragma once
// The position slider's keys as plain logic, so they are tested without a display.

#include <optional>
#include <string>

namespace sonvela::playback {

/// Keys the position slider understands (main block and numeric pad map to the same).
enum class PositionKey { Home, End, Back, Forward, PageBack, PageForward, Digit };

/// The seek target for a key at position p of duration d (seconds), clamped to 0..d (to 0.. when d is
/// unknown); none when the key does nothing here (End or a digit without a duration).
std::optional<double> positionKeyTarget(PositionKey key, int digit, double p, double d);

/// "0:42 of 3:10", or only the position when the duration is unknown.
std::string positionText(double position, double duration);

} // namespace sonvela::playback
