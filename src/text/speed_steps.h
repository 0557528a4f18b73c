#pragma once

#include <array>
#include <string>

namespace sonvela::format {

/// The listening speeds on offer, in the order of the Player menu's radio items.
inline constexpr std::array<float, 7> SpeedSteps = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};

/// The step nearest to x; ties go to the lower step, not-a-number gives 1.
float snapSpeed(float x);
/// The next step above (faster) or below current.
float stepSpeed(float current, bool faster);
/// "1.25×", "1×".
std::string speedText(float x);

} // namespace sonvela::format
