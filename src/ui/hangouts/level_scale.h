#pragma once
// How a level meter moves: a linear peak on a 60 dB bar that jumps up at once and falls to 70 % of
// itself per update, with a warning state near full scale. No toolkit types here.

namespace sonvela::ui {

/// The fraction of the bar for a linear level (1.0 = full scale): linear in decibels over 60 dB.
float levelToBar(float level);

/// What a meter shows; `feed` takes one reading and says whether the picture changed.
struct MeterState {
    float level = 0.0f; ///< drawn fraction, 0..1
    bool hot = false;   ///< the last reading was above 0.9
    bool feed(float reading);
};

} // namespace sonvela::ui
