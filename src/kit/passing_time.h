#pragma once
// Texts worded from the time ("5 minutes ago") are worded again as it goes by: the program raises
// the tick on a timer of its own, and every list then tells its control of the rows whose words
// changed, so what a screen reader reads is the age at its reading, not the age at the list's load.

#include "core/signal.h"

#include <chrono>

namespace kit {

/// How often the program raises the tick: an age read is never further behind the clock than this.
inline constexpr std::chrono::seconds kTimeTickPeriod{15};

/// Raised on the UI thread as time goes by; a test raises it itself after moving its clock on.
sonvela::Signal<>& timePassed();

} // namespace kit
