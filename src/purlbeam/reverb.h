#pragma once
// The mix reverb: eight damped combs and four allpasses per channel with the classic tunings, delay
// lengths scaled to the sample rate. Internal to the engine; only the device thread runs it.

#include <cstdint>

namespace purlbeam {

struct PbComb {
    float* buffer = nullptr;
    float feedback = 0, filterStore = 0, damp1 = 0, damp2 = 0;
    int32_t size = 1, position = 0;
};

struct PbAllpass {
    float* buffer = nullptr;
    float feedback = 0.5f;
    int32_t size = 1, position = 0;
};

/// Lengths at 44100 Hz; the right channel adds a spread of 23.
constexpr int32_t kCombTuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int32_t kAllpassTuning[4] = {556, 441, 341, 225};
constexpr int32_t kStereoSpread = 23;
/// The comb feedback stays below 1 whatever room size is set, so the tail always dies away.
constexpr float kMaxCombFeedback = 0.98f;

struct PbReverb {
    int32_t channels = 0;
    float gain = 0, roomSize = 0, feedbackInUse = 0, damping = 0, dampingInUse = 0;
    float wet = 0, wet1 = 0, wet2 = 0, dry = 0, width = 0, mode = 0;
    PbComb combL[8], combR[8];
    PbAllpass allpassL[4], allpassR[4];
    float storage[4 * 2 *
                  (1116 + 1188 + 1277 + 1356 + 1422 + 1491 + 1557 + 1617 + 8 * 23 + 556 + 441 + 341 + 225 +
                   4 * 23)] = {};
};

int pb_reverb_init(PbReverb* r, uint32_t sampleRate, uint32_t channels);
void pb_reverb_set_room_size(PbReverb* r, float v);
void pb_reverb_set_damping(PbReverb* r, float v);
void pb_reverb_set_wet(PbReverb* r, float v);
void pb_reverb_set_dry(PbReverb* r, float v);
void pb_reverb_set_width(PbReverb* r, float v);
void pb_reverb_set_mode(PbReverb* r, float v);
void pb_reverb_mute(PbReverb* r);
void pb_reverb_process(PbReverb* r, const float* in, float* out, int32_t frames);

} // namespace purlbeam
