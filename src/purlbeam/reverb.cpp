/*
 * Runs a comb and allpass reverb over interleaved float blocks, in place if wanted. pb_reverb_init
 * must come first, because it lays the delay lines out in the struct's own storage and sets
 * defaults. The setters scale and store their values, and update() turns them into the gains and
 * filter coefficients that the sample loops read. pb_set_reverb touches none of this: it clamps
 * its input into engine atomics, and reverbApply loads them at the next block and pushes them
 * through the setters before processing.
 */
#include "purlbeam/reverb.h"
#include "purlbeam/guard.h"

#include "purlbeam/engine_state.h"

#include <algorithm>
#include <cmath>

namespace purlbeam {

namespace {

constexpr float kFixedGain = 0.015f;
constexpr float kScaleWet = 3.0f;
constexpr float kScaleDry = 2.0f;
constexpr float kScaleDamp = 0.8f;
constexpr float kScaleRoom = 0.28f;
constexpr float kOffsetRoom = 0.7f;

// Values too small to survive adding 1 become 0, which keeps denormals out of the loops.
inline float flush(float x) {
    // The volatile makes the compiler perform both steps; folded back to x, nothing would be
    // flushed. With x = 1e-9 the sum rounds to 1 and the result is 0.
    volatile float y = x + 1.0f;
    return y - 1.0f;
}

inline float comb(PbComb& c, float x) {
    float out = flush(c.buffer[c.position]);
    // A one-pole low-pass inside the loop: at damping 0.2 the store takes 0.8 of the delayed
    // sample and 0.2 of its old value, so highs fade sooner than lows.
    c.filterStore = flush(out * c.damp2 + c.filterStore * c.damp1);
    c.buffer[c.position] = x + c.filterStore * c.feedback;
    if (++c.position >= c.size)
        c.position = 0;
    return out;
}

inline float allpass(PbAllpass& a, float x) {
    float b = flush(a.buffer[a.position]);
    // With feedback 0.5, an impulse of 1 comes out as -1 at once, as 1 after size samples and as
    // 0.5 after another size.
    a.buffer[a.position] = x + b * a.feedback;
    if (++a.position >= a.size)
        a.position = 0;
    return b - x;
}

void update(PbReverb* r) {
    // Width 1 gives wet1 = wet and wet2 = 0, full separation; width 0 gives wet / 2 for both, so
    // the two sides carry the same tail.
    r->wet1 = r->wet * (r->width * 0.5f + 0.5f);
    r->wet2 = (1.0f - r->width) * 0.5f * r->wet;
    // Freeze: the combs recirculate at full feedback without damping, and a gain of 0 keeps new
    // input out, so the present tail holds.
    if (r->mode >= 0.5f) {
        r->feedbackInUse = 1.0f;
        r->dampingInUse = 0.0f;
        r->gain = 0.0f;
    } else {
        // A room size of 2 gives 2 * 0.28 + 0.7 = 1.26 and is cut to 0.98, the value that 1
        // already reaches.
        r->feedbackInUse = std::min(r->roomSize, kMaxCombFeedback);
        r->dampingInUse = r->damping;
        r->gain = kFixedGain;
    }
    for (int i = 0; i < 8; ++i)
        for (PbComb* c : {&r->combL[i], &r->combR[i]}) {
            c->feedback = r->feedbackInUse;
            c->damp1 = r->dampingInUse;
            c->damp2 = 1.0f - r->dampingInUse;
        }
}

int32_t scaled(uint32_t rate, int32_t tuning) {
    // Truncates: 1116 at 48000 Hz is 1214.69 and becomes 1214.
    return std::max<int32_t>(1, int32_t(double(rate) / 44100.0 * double(tuning)));
}

} // namespace

int pb_reverb_init(PbReverb* r, uint32_t sampleRate, uint32_t channels) {
    // The upper limit matches the storage: 176400 is four times 44100, and each line reserves four
    // times its tuning.
    if (!r || (channels != 1 && channels != 2) || sampleRate < 22050 || sampleRate > 176400)
        return 0;
    r->channels = int32_t(channels);
    // The filters point into this same struct, so it must not be copied or moved once set up.
    float* next = r->storage;
    auto place = [&](int32_t tuning) {
        float* p = next;
        next += 4 * tuning; // room for the length at 176400 Hz
        return p;
    };
    for (int i = 0; i < 8; ++i) {
        r->combL[i] = {place(kCombTuning[i]), 0, 0, 0, 0, scaled(sampleRate, kCombTuning[i]), 0};
        r->combR[i] = {place(kCombTuning[i] + kStereoSpread),
                       0,
                       0,
                       0,
                       0,
                       scaled(sampleRate, kCombTuning[i] + kStereoSpread),
                       0};
    }
    for (int i = 0; i < 4; ++i) {
        r->allpassL[i] = {place(kAllpassTuning[i]), 0.5f, scaled(sampleRate, kAllpassTuning[i]), 0};
        r->allpassR[i] = {place(kAllpassTuning[i] + kStereoSpread), 0.5f,
                          scaled(sampleRate, kAllpassTuning[i] + kStereoSpread), 0};
    }
    pb_reverb_set_wet(r, 1.0f / kScaleWet);
    pb_reverb_set_room_size(r, 0.5f);
    pb_reverb_set_dry(r, 0.0f);
    pb_reverb_set_damping(r, 0.25f);
    pb_reverb_set_width(r, 1.0f);
    pb_reverb_set_mode(r, 0.0f);
    // Comes after the mode is set to 0, since mute returns early while frozen.
    pb_reverb_mute(r);
    return 1;
}

void pb_reverb_set_room_size(PbReverb* r, float v) {
    r->roomSize = v * kScaleRoom + kOffsetRoom;
    update(r);
}
void pb_reverb_set_damping(PbReverb* r, float v) {
    r->damping = v * kScaleDamp;
    update(r);
}
void pb_reverb_set_wet(PbReverb* r, float v) {
    r->wet = v * kScaleWet;
    update(r);
}
void pb_reverb_set_dry(PbReverb* r, float v) {
    r->dry = v * kScaleDry;
}
void pb_reverb_set_width(PbReverb* r, float v) {
    r->width = v;
    update(r);
}
void pb_reverb_set_mode(PbReverb* r, float v) {
    r->mode = v;
    update(r);
}

void pb_reverb_mute(PbReverb* r) {
    if (r->mode >= 0.5f)
        return;
    for (int i = 0; i < 8; ++i)
        for (PbComb* c : {&r->combL[i], &r->combR[i]})
            std::fill(c->buffer, c->buffer + c->size, 0.0f);
    for (int i = 0; i < 4; ++i)
        for (PbAllpass* a : {&r->allpassL[i], &r->allpassR[i]})
            std::fill(a->buffer, a->buffer + a->size, 0.0f);
}

void pb_reverb_process(PbReverb* r, const float* in, float* out, int32_t frames) {
    for (int32_t f = 0; f < frames; ++f) {
        if (r->channels == 2) {
            // Both inputs are read before either output is written, which lets reverbApply pass
            // one block as in and out.
            const float inL = in[2 * f], inR = in[2 * f + 1];
            const float input = (inL + inR) * r->gain;
            float outL = 0, outR = 0;
            for (int i = 0; i < 8; ++i) {
                outL += comb(r->combL[i], input);
                outR += comb(r->combR[i], input);
            }
            for (int i = 0; i < 4; ++i) {
                outL = allpass(r->allpassL[i], outL);
                outR = allpass(r->allpassR[i], outR);
            }
            out[2 * f] = outL * r->wet1 + outR * r->wet2 + inL * r->dry;
            out[2 * f + 1] = outR * r->wet1 + outL * r->wet2 + inR * r->dry;
        } else {
            const float x = in[f];
            // Doubling matches the stereo path, where equal left and right samples add up to 2x.
            const float input = x * 2.0f * r->gain;
            float o = 0;
            for (int i = 0; i < 8; ++i)
                o += comb(r->combL[i], input);
            for (int i = 0; i < 4; ++i)
                o = allpass(r->allpassL[i], o);
            out[f] = o * r->wet1 + x * r->dry;
        }
    }
}

void reverbApply(float* block, uint32_t n) {
    PbEngine& e = engine();
    const float wet = e.reverbWet.load(std::memory_order_relaxed);
    if (wet <= 0.001f || !e.reverb)
        return;
    PbReverb* r = e.reverb.get();
    pb_reverb_set_room_size(r, e.reverbRoom.load(std::memory_order_relaxed));
    pb_reverb_set_damping(r, e.reverbDamping.load(std::memory_order_relaxed));
    pb_reverb_set_wet(r, wet);
    // After the setter's factor of 2 the dry gain runs from nearly 1 at the 0.001 threshold down
    // to 0.4 at wet 1, so crossing the threshold makes no level jump.
    pb_reverb_set_dry(r, 0.5f - 0.3f * wet);
    pb_reverb_process(r, block, block, int32_t(n));
}

} // namespace purlbeam

extern "C" PbResult pb_set_reverb(float roomSize, float damping, float wet) {
    using namespace purlbeam;
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        // NaN is tested first because std::clamp would hand it back unchanged.
        auto clamp = [](float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); };
        e.reverbRoom.store(clamp(roomSize, 0.0f, 2.0f));
        e.reverbDamping.store(clamp(damping, 0.0f, 0.85f));
        e.reverbWet.store(clamp(wet, 0.0f, 1.0f));
        return PB_OK;
    });
}
