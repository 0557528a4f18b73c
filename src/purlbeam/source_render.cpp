// Rendering one source into the mix block: range, resampling, ramps, fades, muffle, the direct effect and
// the binaural effect. Runs on the device thread only.
#include "purlbeam/engine_state.h"

#include <algorithm>
#include <cmath>

namespace purlbeam {

namespace {

// A block-local copy of one ramp. The last step sets the value to the target outright, so rounding
// errors from adding the step many times do not remain once the ramp is over.
struct Ramp {
    float value, target, step;
    int32_t frames;
    bool active;
    void stepOnce() {
        if (frames > 0) {
            value += step;
            if (--frames == 0)
                value = target;
        }
    }
};

struct Ramps {
    Ramp pitch, gain;
    explicit Ramps(PbSource& s) {
        pitch = {s.pitch.load(std::memory_order_relaxed), s.pitchTarget.load(std::memory_order_relaxed),
                 s.pitchStep.load(std::memory_order_relaxed),
                 s.pitchRampFrames.load(std::memory_order_relaxed), false};
        gain = {s.gain.load(std::memory_order_relaxed), s.gainTarget.load(std::memory_order_relaxed),
                s.gainStep.load(std::memory_order_relaxed), s.gainRampFrames.load(std::memory_order_relaxed),
                false};
        // Taken before the block steps anything: a ramp whose frame count reaches 0 within this
        // block still counts as active, so store() writes back its final value and the zero count.
        pitch.active = pitch.frames > 0;
        gain.active = gain.frames > 0;
    }
    // Only ramps that ran are written back, so a setter's value is not overwritten by a stale copy.
    void store(PbSource& s) const {
        if (pitch.active) {
            s.pitch.store(pitch.value, std::memory_order_relaxed);
            s.pitchRampFrames.store(pitch.frames, std::memory_order_relaxed);
        }
        if (gain.active) {
            s.gain.store(gain.value, std::memory_order_relaxed);
            s.gainRampFrames.store(gain.frames, std::memory_order_relaxed);
        }
    }
};

// The fade-in factor for the next frame (advancing the fade-in).
inline float fadeInFactor(PbSource& s) {
    // The first frame has factor 0 and the last one stays just below 1: with a length of 96 the
    // factors run 0, 1/96, up to 95/96, and then 1 from there on.
    if (s.fadeInPos < s.fadeInLen)
        return float(s.fadeInPos++) / float(s.fadeInLen);
    return 1.0f;
}

// The envelope for the next frame; false when the fade-out has completed.
inline bool envelope(PbSource& s, float& factor) {
    // The fade-in advances even during a fade-out, and the smaller of the two factors is used
    // below. A source stopped while still fading in therefore does not jump up to full level
    // first.
    const float fi = fadeInFactor(s);
    if (s.fadingOut) {
        // The last frame of the fade reports the end instead of a factor. With a length of 96, 95
        // frames are scaled and the 96th call returns false; with a length of 1 the first call
        // does.
        if (s.fadeOutPos + 1 >= s.fadeOutLen)
            return false;
        factor = std::min(fi, std::max(0.0f, 1.0f - float(s.fadeOutPos) / float(s.fadeOutLen)));
        ++s.fadeOutPos;
        return true;
    }
    factor = fi;
    return true;
}

// Safe to repeat: the renderer asks again in each block that finds the sound at its end, and a
// fade already under way must not start over.
inline void startFadeOut(PbSource& s) {
    if (!s.fadingOut) {
        s.fadingOut = 1;
        s.fadeOutPos = 0;
    }
}

} // namespace

float airAbsorptionBand(float x) {
    if (x < -4.0f)
        return 0.0f;
    if (x > 0.0f)
        return 1.0f;
    // The fourth-order series turns upward below its lowest point (about -1.596, value 0.2704) and would
    // amplify far sources; it is held there instead, so the band gain only falls with distance.
    constexpr float kLowest = -1.5961f;
    x = std::max(x, kLowest);
    // The Taylor series of exp(x) up to the fourth power. For x = -1 it gives 1 - 1 + 0.5 - 0.1667
    // + 0.0417 = 0.375, against 0.368 for the true exponential.
    const float v = 1.0f + x + x * x / 2.0f + x * x * x / 6.0f + x * x * x * x / 24.0f;
    return std::min(v, 1.0f);
}

namespace {

// Where a 3D source is heard from in this block.
struct Geometry {
    // The offset runs from the listener to the source in world axes. invDist is 1 rather than a
    // reciprocal when the two nearly coincide, so nothing divides by zero.
    float ox, oy, oz, dist, invDist;
};

// The 3D part of the mono path: muffle, the direct effect, the binaural effect, and the ears into the mix.
void spatialise(PbEngine& e, PbSource& s, const Geometry& geo, float* monoQ, uint32_t n, float* mix) {
    // The work buffer is four quarters of frameSize samples each: mono, direct, left ear and right
    // ear. n must not exceed frameSize, or one stage would write into the next one's quarter.
    float* directQ = monoQ + e.frameSize;
    float* leftQ = directQ + e.frameSize;
    float* rightQ = leftQ + e.frameSize;
    const float ox = geo.ox, oy = geo.oy, oz = geo.oz, dist = geo.dist, invDist = geo.invDist;
    const float muffle = s.muffle.load(std::memory_order_relaxed);
    // A one-pole low-pass with a level cut. At muffle 0.5 the level t is 0.7 and v is 0.05 + 0.95
    // * 0.0625 = 0.109, so each output takes about 11% of the new sample and 89% of the previous
    // output.
    if (muffle > 0.001f) {
        const float t = 1.0f - 0.6f * muffle;
        const float q = 1.0f - muffle;
        const float v = 0.05f + 0.95f * q * q * q * q;
        float y = s.muffleState;
        for (uint32_t i = 0; i < n; ++i) {
            y = v * (t * monoQ[i]) + (1.0f - v) * y;
            monoQ[i] = y;
        }
        s.muffleState = y;
    } else {
        // The filter state follows the plain signal while muffle is off, so switching it on
        // continues from the last sample instead of a value left from long ago.
        s.muffleState = n ? monoQ[n - 1] : monoQ[0];
    }
    phonon::DirectParams dp;
    dp.applyDistance = true;
    dp.applyAirAbsorption = true;
    const float R = s.maxDistance < 0.01f ? 25.0f : s.maxDistance;
    // Gain falls in a straight line to 0 at the radius: with R = 25, a source at distance 10 gets
    // 0.6.
    dp.distanceAttenuation = std::clamp(1.0f - dist / R, 0.0f, 1.0f);
    // Each band loses twice as much per unit of distance as the one before. At distance 500 the
    // arguments are -0.25, -0.5 and -1, which gives gains of about 0.78, 0.61 and 0.375.
    dp.airAbsorption[0] = airAbsorptionBand(-0.0005f * dist);
    dp.airAbsorption[1] = airAbsorptionBand(-0.001f * dist);
    dp.airAbsorption[2] = airAbsorptionBand(-0.002f * dist);
    const float w = s.dirWeight.load(std::memory_order_relaxed);
    if (w > 0.001f && dist > 0.001f) {
        // The offset is negated to point from the source to the listener, because the directivity
        // axis starts at the source.
        const float ux = -ox * invDist, uy = -oy * invDist, uz = -oz * invDist;
        const float dot = ux * s.dirX.load(std::memory_order_relaxed) +
                          uy * s.dirY.load(std::memory_order_relaxed) +
                          uz * s.dirZ.load(std::memory_order_relaxed);
        // The weight blends an even pattern with a directed one. With w = 0.5 a listener on the
        // axis gets 1, one at the side 0.5 and one behind 0. The floor at 0 also keeps pow from
        // getting a negative base, which would give NaN for a fractional power.
        float p = std::max(0.0f, w * dot + (1.0f - w));
        const float power = s.dirPower.load(std::memory_order_relaxed);
        if (power != 1.0f)
            p = std::pow(p, power);
        dp.applyDirectivity = true;
        dp.directivity = p;
    }
    s.direct->apply(dp, monoQ, directQ, n);

    // Binaural effect.
    float dx = 0, dy = 0, dz = 1;
    if (dist > 0.001f) {
        dx = ox * invDist;
        dy = oy * invDist;
        dz = oz * invDist;
    }
    const float fx = e.fx.load(std::memory_order_relaxed), fy = e.fy.load(std::memory_order_relaxed),
                fz = e.fz.load(std::memory_order_relaxed);
    const float upx = e.ux.load(std::memory_order_relaxed), upy = e.uy.load(std::memory_order_relaxed),
                upz = e.uz.load(std::memory_order_relaxed);
    // Forward cross up gives the listener's right. With forward (0, 0, -1) and up (0, 1, 0) it is
    // (1, 0, 0). The vectors are not normalised here, so they should arrive at unit length and at
    // right angles.
    const float rx = fy * upz - fz * upy, ry = fz * upx - fx * upz, rz = fx * upy - fy * upx;
    phonon::BinauralParams bp;
    bp.direction[0] = dx * rx + dy * ry + dz * rz;
    bp.direction[1] = dx * upx + dy * upy + dz * upz;
    // The effect's direction has x to the right, y up and z to the rear, hence the minus sign: a
    // source straight ahead comes out as (0, 0, -1).
    bp.direction[2] = -(dx * fx + dy * fy + dz * fz);
    bp.nearest = e.hrtfSofa.load(std::memory_order_relaxed) != 0;
    // Close sources are spatialised less, so that one passing through the head does not flip sides
    // abruptly: the blend is 0.5 at distance 0, 0.75 at 1 and 1 from 2 on.
    bp.spatialBlend = dist > 2.0f ? 1.0f : 0.5f + 0.25f * dist;
    bp.hrtf = e.hrtf.load();
    // In step with the engine's clock the ears go into the bus; a source out of step adds its own.
    const uint64_t frame = e.mixedFrames.load(std::memory_order_relaxed);
    if (!s.binaural->apply(bp, directQ, n, frame, *e.binauralBus, leftQ, rightQ))
        return;
    const float g = e.hrtfOutputGain;
    for (uint32_t i = 0; i < n; ++i) {
        mix[2 * i] += leftQ[i] * g;
        mix[2 * i + 1] += rightQ[i] * g;
    }
}

} // namespace

// Adds up to one block of this source to the interleaved stereo mix. Early exits come first: no
// samples, out of range, and a tail still playing. Two 2D stereo paths then write straight to the
// mix, and everything else goes through one mono block, which is resampled, enveloped and either
// copied to both channels or spatialised. Endings go through endSourceFromMixer, which frees the
// slot, so the source must not be touched after it.
void renderSource(PbSource& s, uint32_t index, float* mix, uint32_t n) {
    PbEngine& e = engine();
    PbStream* stream = s.stream.load(std::memory_order_acquire);
    const PbBuffer* buf = nullptr;
    const float* mono = nullptr;
    const float* inter = nullptr;
    if (!stream) {
        // A streamed source carries bufferIndex -1. If its stream has already been unhooked, it
        // finds no samples here and ends.
        if (s.bufferIndex >= 0 && s.bufferIndex < kBufferCount) {
            buf = &e.buffers[size_t(s.bufferIndex)];
            if (buf->inUse.load())
                mono = buf->mono.load();
        }
        if (!mono) {
            endSourceFromMixer(s, index);
            return;
        }
        inter = buf->interleaved.load();
    }
    const float lx = e.lx.load(std::memory_order_relaxed), ly = e.ly.load(std::memory_order_relaxed),
                lz = e.lz.load(std::memory_order_relaxed);
    float px = s.x.load(std::memory_order_relaxed), py = s.y.load(std::memory_order_relaxed),
          pz = s.z.load(std::memory_order_relaxed);
    if (s.hasArea.load(std::memory_order_relaxed)) {
        // Clamping the listener into the box gives the box's nearest point, and the sound comes
        // from there. With the box from 0 to 3 on x and the listener at 5, px is 3 and ox is -2; a
        // listener inside the box gets distance 0.
        px = std::clamp(lx, s.area[0].load(), s.area[3].load());
        py = std::clamp(ly, s.area[1].load(), s.area[4].load());
        pz = std::clamp(lz, s.area[2].load(), s.area[5].load());
    }
    const float ox = px - lx, oy = py - ly, oz = pz - lz;
    const float d2 = ox * ox + oy * oy + oz * oz;
    // Streams get a 25% margin: with maxDistance 20 a buffer source is skipped beyond 20, but a
    // stream is still read up to 25.
    const float range = s.maxDistance * (stream ? 1.25f : 1.0f);

    if (!s.is2d && d2 > range * range) {
        if (s.stopRequested.load(std::memory_order_relaxed)) {
            endSourceFromMixer(s, index);
        } else if (stream) {
            if (!s.loop && streamReachedEnd(stream))
                endSourceFromMixer(s, index);
        } else if (!s.loop) {
            // An unheard one-shot still moves on, so it ends at about the time it would have if
            // heard. A looping one keeps its position and resumes there when it is back in range.
            s.playPosition += double(s.pitch.load(std::memory_order_relaxed)) * n;
            if (s.playPosition >= double(buf->frameCount))
                endSourceFromMixer(s, index);
        }
        return;
    }
    const float dist = std::sqrt(d2);
    const float invDist = dist > 0.01f ? 1.0f / dist : 1.0f;
    const Geometry geo{ox, oy, oz, dist, invDist};
    float* monoQ = s.work.data();
    // Stereo frames need 2 * n samples, which is why this starts at the third quarter and may run
    // through the fourth.
    float* leftQ = monoQ + 2 * size_t(e.frameSize);

    // A 3D source whose fade-out has completed still has the binaural layer's latency and its filter's
    // length to come out: silence is fed through until that tail has played, then the source ends.
    if (s.tailLeft > 0) {
        std::fill(monoQ, monoQ + n, 0.0f);
        spatialise(e, s, geo, monoQ, n, mix);
        // The count is unsigned, so it stops at 0 instead of wrapping. A tail of 700 frames with
        // blocks of 480 goes to 220, then to 0, and the source ends.
        s.tailLeft = s.tailLeft > n ? s.tailLeft - n : 0;
        if (s.tailLeft == 0)
            endSourceFromMixer(s, index);
        return;
    }
    Ramps ramps(s);

    // 2D stereo paths.
    if (s.is2d && stream && streamIsVoice(stream) && streamVoiceChannels(stream) == 2) {
        streamRead(stream, leftQ, n); // n interleaved frames across the left and right quarters
        const float gain = ramps.gain.value;
        for (uint32_t i = 0; i < n; ++i) {
            float f;
            if (!envelope(s, f)) {
                endSourceFromMixer(s, index);
                return;
            }
            mix[2 * i] += leftQ[2 * i] * gain * f;
            mix[2 * i + 1] += leftQ[2 * i + 1] * gain * f;
        }
        return;
    }
    if (s.is2d && !stream && inter && buf->channels == 2) {
        const uint32_t frames = buf->frameCount;
        for (uint32_t i = 0; i < n; ++i) {
            double pos = s.playPosition;
            uint32_t idx = uint32_t(pos);
            // The position is wrapped by one buffer length and keeps its fraction: with 1000
            // frames, 1000.25 becomes 0.25. If that is not enough, the frame stays silent and the
            // next one wraps again.
            if (idx >= frames && s.loop) {
                pos -= frames;
                s.playPosition = pos;
                idx = pos >= 0 ? uint32_t(pos) : 0;
            }
            float l = 0, r = 0;
            if (idx < frames) {
                // The last frame blends towards frame 0 when looping, so the seam is as smooth as
                // the rest. A one-shot holds its last frame, which avoids reading past the end.
                const uint32_t next = idx + 1 < frames ? idx + 1 : (s.loop ? 0 : idx);
                const float t = float(pos - double(idx));
                l = inter[2 * idx] + (inter[2 * next] - inter[2 * idx]) * t;
                r = inter[2 * idx + 1] + (inter[2 * next + 1] - inter[2 * idx + 1]) * t;
            }
            float f;
            if (!envelope(s, f)) {
                ramps.store(s);
                endSourceFromMixer(s, index);
                return;
            }
            const float g = ramps.gain.value * f;
            mix[2 * i] += l * g;
            mix[2 * i + 1] += r * g;
            const float pitch = ramps.pitch.value;
            ramps.pitch.stepOnce();
            ramps.gain.stepOnce();
            s.playPosition += pitch;
        }
        ramps.store(s);
        // The position is already past the data, so the fade runs over silence in the following
        // block, and its end is what frees the slot.
        if (!s.loop && s.playPosition >= double(frames))
            startFadeOut(s);
        return;
    }

    // Mono path: fill.
    if (stream) {
        streamRead(stream, monoQ, n);
        for (uint32_t i = 0; i < n; ++i) {
            monoQ[i] *= ramps.gain.value;
            // The stream is not resampled here, but the pitch ramp is still stepped so that its
            // frame count runs out.
            ramps.pitch.stepOnce();
            ramps.gain.stepOnce();
        }
        if (!s.loop && streamRanOut(stream))
            startFadeOut(s);
    } else {
        float rate = 1.0f;
        const float rear = e.rearPitch.load(std::memory_order_relaxed);
        if (!s.is2d && rear < 0.999f) {
            const float dot = ox * e.fx.load(std::memory_order_relaxed) +
                              oy * e.fy.load(std::memory_order_relaxed) +
                              oz * e.fz.load(std::memory_order_relaxed);
            // A negative dot product with the listener's forward vector means the source is
            // behind. The factor is chosen once for the block and multiplies the pitch: 1.0 with a
            // factor of 0.95 advances 0.95 frames per output frame.
            if (dot < 0)
                rate = rear;
        }
        const uint32_t frames = buf->frameCount;
        for (uint32_t i = 0; i < n; ++i) {
            double pos = s.playPosition;
            uint32_t idx = uint32_t(pos);
            float sample = 0;
            bool silent = false;
            if (idx >= frames) {
                if (s.loop) {
                    pos -= frames;
                    s.playPosition = pos;
                    idx = uint32_t(pos);
                    // One subtraction may not suffice when a step is longer than the whole buffer.
                    // Such a frame is silent rather than read out of bounds, and this also covers
                    // a buffer with no frames.
                    silent = idx >= frames;
                } else {
                    silent = true;
                }
            }
            if (!silent) {
                const float cur = mono[idx];
                const float next = idx + 1 < frames ? mono[idx + 1] : (s.loop ? mono[0] : cur);
                sample = cur + (next - cur) * float(pos - double(idx));
            }
            monoQ[i] = sample * ramps.gain.value;
            const float pitch = ramps.pitch.value;
            ramps.pitch.stepOnce();
            ramps.gain.stepOnce();
            s.playPosition += double(pitch) * rate;
        }
        if (s.loop) {
            // Brings the position back into the buffer before the next block, however many lengths
            // it overshot. An empty buffer is excluded because subtracting 0 would never end the
            // loop.
            while (frames > 0 && s.playPosition >= double(frames))
                s.playPosition -= frames;
        } else if (s.playPosition >= double(frames)) {
            startFadeOut(s);
        }
    }
    // Must come before the envelope, which can end the source and return early.
    ramps.store(s);

    // Envelope.
    uint32_t tailFrom = 0;
    for (uint32_t i = 0; i < n; ++i) {
        float f;
        if (!envelope(s, f)) {
            if (s.is2d) {
                endSourceFromMixer(s, index);
                return;
            }
            std::fill(monoQ + i, monoQ + n, 0.0f);
            s.tailLeft = s.binaural->tailFrames();
            s.binaural->keepOwnEars();
            // The zeroed rest of this block already feeds part of the tail, so it is deducted
            // after spatialising. If a 480-frame block fades out at frame 100 with a 700-frame
            // tail, 380 frames go now and 320 remain.
            tailFrom = n - i;
            break;
        }
        monoQ[i] *= f;
    }

    if (s.is2d) {
        for (uint32_t i = 0; i < n; ++i) {
            mix[2 * i] += monoQ[i];
            mix[2 * i + 1] += monoQ[i];
        }
        return;
    }
    spatialise(e, s, geo, monoQ, n, mix);
    if (tailFrom > 0) {
        s.tailLeft = s.tailLeft > tailFrom ? s.tailLeft - tailFrom : 0;
        if (s.tailLeft == 0)
            endSourceFromMixer(s, index);
    }
}

} // namespace purlbeam
