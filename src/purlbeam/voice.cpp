// Pushed voices: the jitter ring, its drift-following reader and the interpolation filter.
#include "purlbeam/engine_state.h"
#include "purlbeam/guard.h"
#include "purlbeam/silence.h"
#include "purlbeam/stream.h"
#include "purlbeam/vector_clones.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace purlbeam {

namespace {

constexpr int kPhases = 257;
constexpr int kTaps = 32;
constexpr uint32_t kWindow = 31; // frames the 32-tap window needs beyond the read position
constexpr uint32_t kFade = 120;
constexpr double kOne32 = 4294967296.0;

float g_table[kPhases][kTaps];
std::once_flag g_tableOnce;

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    const double half = x / 2.0;
    for (int k = 1; k < 64; ++k) {
        term *= half / k;
        const double t2 = term * term;
        sum += t2;
        if (t2 < 1e-12 * sum)
            break;
    }
    return sum;
}

void buildTable() {
    const double pi = 3.14159265358979323846;
    const double i0beta = besselI0(8.0);
    for (int p = 0; p < kPhases; ++p) {
        double taps[kTaps], sum = 0;
        for (int j = 0; j < kTaps; ++j) {
            const double x = j - 15 - p / 256.0;
            const double a = 0.9 * pi * x;
            const double sinc = std::fabs(0.9 * x) < 1e-12 ? 1.0 : std::sin(a) / a;
            const double r = x / 16.0;
            const double win = std::fabs(r) >= 1.0 ? 0.0 : besselI0(8.0 * std::sqrt(1.0 - r * r)) / i0beta;
            taps[j] = sinc * win * 0.9;
            sum += taps[j];
        }
        for (int j = 0; j < kTaps; ++j)
            g_table[p][j] = float(taps[j] / sum);
    }
}

inline uint32_t fillFrom(const PbVoiceRing& r, uint32_t write, uint32_t pos) {
    return (write - pos) & (r.capacity - 1);
}

inline uint32_t levelOf(uint32_t fill) {
    return fill > kWindow ? fill - kWindow : 0;
}

// One interpolated output frame at a ring position. The 32-frame window is read in place unless it wraps
// around the ring's end, where it is copied out first.
inline void interpolate(const PbVoiceRing& r, uint32_t pos, const float* taps, float* out) {
    const uint32_t ch = r.channels;
    const float* window = r.data.get() + size_t(pos) * ch;
    float copy[kTaps * 2];
    if (pos + kTaps > r.capacity) {
        const uint32_t mask = r.capacity - 1;
        for (int j = 0; j < kTaps; ++j)
            for (uint32_t c = 0; c < ch; ++c)
                copy[size_t(j) * ch + c] = r.data[size_t((pos + uint32_t(j)) & mask) * ch + c];
        window = copy;
    }
    if (ch == 1) {
        // Eight running sums, so the compiler can keep them in vector lanes.
        float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int j = 0; j < kTaps; j += 8)
            for (int k = 0; k < 8; ++k)
                acc[k] += taps[j + k] * window[j + k];
        out[0] = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
        out[1] = 0;
        return;
    }
    float l = 0, rr = 0;
    for (int j = 0; j < kTaps; ++j) {
        l += taps[j] * window[2 * j];
        rr += taps[j] * window[2 * j + 1];
    }
    out[0] = l;
    out[1] = rr;
}

typedef float Float4 __attribute__((vector_size(16)));

// The four lanes of a dot product of n frames (a multiple of 8), eight at a time in two four-float
// vectors (unaligned loads through memcpy).
inline Float4 dotLanes(const float* a, const float* b, uint32_t n) {
    Float4 acc0 = {0, 0, 0, 0}, acc1 = {0, 0, 0, 0};
    for (uint32_t j = 0; j < n; j += 8) {
        Float4 a0, a1, b0, b1;
        std::memcpy(&a0, a + j, sizeof a0);
        std::memcpy(&a1, a + j + 4, sizeof a1);
        std::memcpy(&b0, b + j, sizeof b0);
        std::memcpy(&b1, b + j + 4, sizeof b1);
        acc0 += a0 * b0;
        acc1 += a1 * b1;
    }
    return acc0 + acc1;
}

// A 32-tap dot product.
inline float dot32(const float* a, const float* b) {
    const Float4 sum = dotLanes(a, b, kTaps);
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// Mono: the two neighbouring phases' outputs blended by the fraction, which equals filtering with the
// blended taps and spares building them for every frame.
inline float interpolateMono(const PbVoiceRing& r, uint32_t pos, double fraction) {
    const float* window = r.data.get() + pos;
    float copy[kTaps];
    if (pos + kTaps > r.capacity) {
        for (int j = 0; j < kTaps; ++j)
            copy[j] = r.data[(pos + uint32_t(j)) & (r.capacity - 1)];
        window = copy;
    }
    const double q = 256.0 * fraction;
    int p = int(q);
    float t = float(q - p);
    if (p >= 256) {
        p = 255;
        t = 1.0f;
    }
    const float a = dot32(g_table[p], window);
    const float b = dot32(g_table[p + 1], window);
    return a + (b - a) * t;
}

typedef float Float8 __attribute__((vector_size(32)));

// Eight frames in a row that step one frame each and share one phase of the table, as a voice read
// near its own rate nearly always does: each tap multiplies the eight frames' windows at once, with
// no sums across lanes, and four sums a table so that no one chain of additions holds the loop up.
[[gnu::always_inline]] inline void interpolateEight(const float* window, uint32_t frac, uint64_t step,
                                                    float* out) {
    const uint32_t p = frac >> 24;
    const float* ta = g_table[p];
    const float* tb = g_table[p + 1];
    Float8 a[4] = {}, b[4] = {};
    for (int j = 0; j < kTaps; j += 4)
        for (int k = 0; k < 4; ++k) {
            Float8 x;
            std::memcpy(&x, window + j + k, sizeof x);
            a[k] += ta[j + k] * x;
            b[k] += tb[j + k] * x;
        }
    const Float8 sa = (a[0] + a[1]) + (a[2] + a[3]);
    const Float8 sb = (b[0] + b[1]) + (b[2] + b[3]);
    // Frame by frame the fraction moves by the step less one frame, which stays within this phase.
    const uint32_t delta = uint32_t(step);
    for (int k = 0; k < 8; ++k) {
        const float t = float((frac + uint32_t(k) * delta) & 0xffffffu) * (1.0f / 16777216.0f);
        out[k] = sa[k] + (sb[k] - sa[k]) * t;
    }
}

// The plain loop's frames for a primed mono voice with no fade or crossfade under way, in a loop of
// their own: the same filter without the other cases' branches and stores. Stops where a window
// would wrap around the ring's end or the ring runs low, and leaves those frames to the plain loop.
PURLBEAM_VECTOR_CLONES uint32_t monoRun(PbVoiceRing& r, uint32_t write, float* out, uint32_t n, double rate) {
    const uint32_t mask = r.capacity - 1;
    const float* data = r.data.get();
    const uint32_t start = r.readPosition;
    // The position runs in 32.32 fixed point from the run's start: each frame's place is a sum, not a
    // chain of double conversions through the last frame's.
    const uint64_t step = uint64_t(std::llround(rate * kOne32));
    uint64_t at = std::min<uint64_t>(uint64_t(r.fraction * kOne32), 0xffffffffu);
    uint32_t done = 0;
    float last = r.lastOutput[0];
    // Where every window of the run lies in the ring, before its end and short of the low edge the loop
    // stops at, and holds digital silence, the run is silence: most voices of a room are silent.
    const uint32_t lastOffset = n ? uint32_t((at + step * (n - 1)) >> 32) : 0;
    if (n && start + lastOffset + kTaps <= r.capacity && ((write - start) & mask) >= lastOffset + 32 &&
        isDigitalSilence(data + start, lastOffset + kTaps)) {
        std::fill(out, out + n, 0.0f);
        at += step * n;
        done = n;
        last = 0.0f;
    }
    for (; done < n; ++done, at += step) {
        const uint32_t pos = (start + uint32_t(at >> 32)) & mask;
        if (done + 8 <= n) {
            const uint64_t at7 = at + step * 7;
            if (uint32_t(at7 >> 32) - uint32_t(at >> 32) == 7 && uint32_t(at7) >> 24 == uint32_t(at) >> 24 &&
                pos + 7 + kTaps <= r.capacity && ((write - pos) & mask) >= 7 + 32) {
                interpolateEight(data + pos, uint32_t(at), step, out + done);
                last = out[done + 7];
                done += 7;
                at += step * 7;
                continue;
            }
        }
        if (((write - pos) & mask) < 32 || pos + kTaps > r.capacity)
            break;
        const uint32_t frac = uint32_t(at);
        const uint32_t p = frac >> 24;
        const float t = float(frac & 0xffffffu) * (1.0f / 16777216.0f);
        const float* window = data + pos;
        const float a = dot32(g_table[p], window);
        const float b = dot32(g_table[p + 1], window);
        out[done] = last = a + (b - a) * t;
    }
    const uint32_t advanced = uint32_t(at >> 32);
    r.readPosition = (start + advanced) & mask;
    r.crossfadeSource = (r.crossfadeSource + advanced) & mask;
    r.fraction = double(uint32_t(at)) / kOne32;
    r.lastOutput[0] = last;
    return done;
}

// The lead moves with every burst the producer delivers; only its slow mean says anything about the
// two clocks. So the level is averaged over seconds and the correction stays small, far below what
// an ear hears as pitch: bursts ride on the lead, and flushes and underruns take what the rate can't.
constexpr float kLevelSeconds = 2.0f;
constexpr float kProportional = 0.05f; // per second of lead off the low mark
constexpr float kIntegral = 0.0006f;
constexpr float kIntegralBandMs = 4.0f;
constexpr float kMaxCorrection = 0.0005f;

void controlLaw(PbVoiceRing& r, uint32_t level, uint32_t mark, uint32_t n, uint32_t epoch,
                std::atomic<float>& sharedIntegral, std::atomic<uint32_t>& sharedEpoch) {
    const float rate = float(r.sampleRate);
    const float dt = float(n) / rate;
    r.smoothedLevel += (float(level) - r.smoothedLevel) * (dt / (dt + kLevelSeconds));
    const float err = (r.smoothedLevel - float(mark)) / rate;
    // The integral learns the two clocks' drift, which keeps the lead a little off the mark for good;
    // a lead far off it is a burst, a start or a mark that moved, and learnt as drift it would hold
    // the rate on after the lead came back, and run the lead dry below the mark.
    if (std::fabs(err) < kIntegralBandMs / 1000.0f)
        r.integral = std::clamp(r.integral + err * kIntegral * dt, -kMaxCorrection, kMaxCorrection);
    r.rate.store(1.0f + std::clamp(kProportional * err + r.integral, -kMaxCorrection, kMaxCorrection),
                 std::memory_order_relaxed);
    if (r.framesSinceEpoch < 10 * r.sampleRate)
        r.framesSinceEpoch += n;
    else if (sharedEpoch.load(std::memory_order_relaxed) == epoch)
        sharedIntegral.store(r.integral, std::memory_order_relaxed);
}

// Where the next frames are all but silent, the lead goes to the mark there and then: a pause
// played at up to half again or half its speed is heard as the same pause, while a rate turned
// for the sound would be heard as pitch. Within the band the rate's small correction does it.
constexpr float kQuietBandMs = 2.0f;
constexpr float kQuietPeak = 0.003f; // about -50 dB of full scale
constexpr double kQuietMostStep = 0.5;

bool quietSpan(const PbVoiceRing& r, uint32_t from, uint32_t frames) {
    const uint32_t mask = r.capacity - 1;
    const uint32_t ch = r.channels;
    for (uint32_t f = 0; f < frames; ++f) {
        const float* frame = r.data.get() + size_t((from + f) & mask) * ch;
        for (uint32_t c = 0; c < ch; ++c)
            if (std::fabs(frame[c]) > kQuietPeak)
                return false;
    }
    return true;
}

// The rate for a read of n frames: the drift's, or in a quiet passage one that takes the lead to
// the mark.
double quietRate(PbVoiceRing& r, uint32_t write, uint32_t n, uint32_t mark, double rate) {
    const double off = double(r.smoothedLevel) - double(mark);
    if (std::fabs(off) < kQuietBandMs * double(r.sampleRate) / 1000.0)
        return rate;
    const double move = std::clamp(off, -kQuietMostStep * n, kQuietMostStep * n);
    // Frames the read looks at: what it plays and what the filter's window reaches beyond.
    const uint32_t span = uint32_t(double(n) + std::max(move, 0.0)) + kWindow + 1;
    if (fillFrom(r, write, r.readPosition) < span + kWindow + 1 || !quietSpan(r, r.readPosition, span))
        return rate;
    r.smoothedLevel -= float(move);
    return 1.0 + move / double(n);
}

// Where the sound goes on, the lead goes to the mark by a jump of whole periods of it: the frames a
// few milliseconds on (or back) that best match the ones at hand, faded across. A tone or a vowel
// goes on as it was, on pitch; where nothing matches well enough (noise), the rate does it.
constexpr uint32_t kJumpLeast = 120; // 2.5 ms
constexpr uint32_t kJumpMost = 480;  // 10 ms
constexpr uint32_t kMatchFrames = 240;
constexpr float kMatchLeast = 0.9f;
constexpr uint32_t kJumpEvery = 4800; // frames played between jumps
static_assert(kJumpMost + kMatchFrames + kWindow < kVoiceHistory, "a jump back stays in the history");
static_assert(kMatchFrames % 8 == 0, "a match is compared eight frames at a time");

inline float monoAt(const PbVoiceRing& r, uint32_t pos) {
    const float* f = r.data.get() + size_t(pos & (r.capacity - 1)) * r.channels;
    return r.channels == 1 ? f[0] : f[0] + f[1];
}

// Jumps towards the mark when the sound a jump's length on or back matches; true when it did.
bool jumpToMark(PbVoiceRing& r, uint32_t write, uint32_t n, uint32_t mark) {
    const double off = double(r.smoothedLevel) - double(mark);
    if (r.jumpWait > 0 || std::fabs(off) < double(kJumpLeast))
        return false;
    const bool ahead = off > 0;
    const uint32_t most = std::min(kJumpMost, uint32_t(std::fabs(off)));
    const uint32_t fill = fillFrom(r, write, r.readPosition);
    // Ahead, the frames compared and what the read then plays must be in hand; back, the crossfade
    // plays on from here while the lead is short.
    const uint32_t need = ahead ? most + kMatchFrames + kWindow + n : kFade + kWindow + n;
    if (fill < need + kWindow)
        return false;
    const uint32_t here = r.readPosition + kWindow / 2;
    // The frames at hand and every candidate in one straight run (ahead: from here on; back: from
    // the furthest candidate on), so each lag's match is a plain dot product of two arrays and its
    // energy slides along rather than being summed again.
    alignas(16) float span[kJumpMost + 2 * kMatchFrames];
    const uint32_t spanFrames = most + kMatchFrames;
    const uint32_t spanFrom = ahead ? here : here - most;
    for (uint32_t k = 0; k < spanFrames; ++k)
        span[k] = monoAt(r, spanFrom + k);
    const float* at = span + (ahead ? 0 : most);
    double hereEnergy = 0;
    for (uint32_t k = 0; k < kMatchFrames; ++k)
        hereEnergy += double(at[k]) * at[k];
    if (hereEnergy <= 0)
        return false;
    const auto candidate = [&](uint32_t lag) { return ahead ? at + lag : at - lag; };
    double energy = 0;
    for (uint32_t k = 0; k < kMatchFrames; ++k)
        energy += double(candidate(kJumpLeast)[k]) * candidate(kJumpLeast)[k];
    float scores[kJumpMost + 1];
    float best = 0;
    for (uint32_t lag = kJumpLeast; lag <= most; ++lag) {
        const float* b = candidate(lag);
        if (lag > kJumpLeast) {
            // One frame enters the window and one leaves it as the lag grows by one.
            const float* before = candidate(lag - 1);
            const double in = ahead ? b[kMatchFrames - 1] : b[0];
            const double out = ahead ? before[0] : before[kMatchFrames - 1];
            energy = std::max(0.0, energy + in * in - out * out);
        }
        const Float4 lanes = dotLanes(at, b, kMatchFrames);
        const double dot = double(lanes[0] + lanes[1]) + double(lanes[2] + lanes[3]);
        scores[lag] = energy > 1e-12 ? float(dot / std::sqrt(hereEnergy * energy)) : 0.0f;
        best = std::max(best, scores[lag]);
    }
    if (best < kMatchLeast) {
        // Sound that doesn't repeat (noise, a consonant) is looked at again a little later.
        r.jumpWait = kJumpEvery / 4;
        return false;
    }
    // The longest jump that matches about as well as the best.
    uint32_t lag = most;
    while (lag > kJumpLeast && scores[lag] < std::max(kMatchLeast, best - 0.01f))
        --lag;
    const uint32_t mask = r.capacity - 1;
    r.crossfadeSource = r.readPosition;
    r.readPosition = (ahead ? r.readPosition + lag : r.readPosition - lag) & mask;
    r.crossfadeLength = r.crossfadeLeft = kFade;
    r.smoothedLevel += ahead ? -float(lag) : float(lag);
    r.jumpWait = kJumpEvery;
    if (ahead)
        r.skipped.fetch_add(lag, std::memory_order_relaxed);
    else
        r.repeated.fetch_add(lag, std::memory_order_relaxed);
    return true;
}

// The lead a voice keeps in hand. It must cover the device's largest request, a whole push (a late
// push holds back the one due as the device reads) and how late pushes come, so each of those is held at its
// peak and let go slowly; an underrun adds a step on top. At most kMaxRaiseMs above the low mark, which
// bounds what this adds to the delay.
constexpr float kLetGoMsPerSecond = 0.5f;
constexpr float kFloorRiseMsPerSecond = 1.0f; // the earliest lateness follows a drifting sender clock
constexpr float kUnderrunStepMs = 5.0f;
constexpr float kGuardMs = 2.0f;
constexpr uint32_t kMaxRaiseMs = 20;
// Pushes further apart than this are a stream that paused or started over, not jitter.
constexpr uint64_t kRestartNs = 1000000000;

// The lead to steer to for a read of n frames; the reader's peaks are let go as it plays.
uint32_t steerMark(PbVoiceRing& r, uint32_t n) {
    const float perMs = float(r.sampleRate) / 1000.0f;
    const float letGo = kLetGoMsPerSecond * float(n) / float(r.sampleRate) * perMs;
    r.readPeak = std::max(float(n), r.readPeak - letGo);
    r.underrunBoost = std::max(0.0f, r.underrunBoost - letGo);
    const float need = float(r.arrivalNeed.load(std::memory_order_relaxed)) + r.readPeak + kGuardMs * perMs +
                       r.underrunBoost;
    const uint32_t mark = std::clamp(uint32_t(need), r.lowMark, r.maxMark);
    r.mark.store(mark, std::memory_order_relaxed);
    return mark;
}

} // namespace

uint32_t VoiceArrivals::arrive(uint64_t nowNs, uint32_t frames) {
    double seconds = 0;
    if (!m_started || nowNs < m_lastNs || nowNs - m_lastNs > kRestartNs) {
        m_started = true;
        m_firstNs = nowNs;
        m_media = 0;
        m_floor = 0;
    } else {
        seconds = double(nowNs - m_lastNs) / 1e9;
    }
    m_lastNs = nowNs;
    const double perMs = m_rate / 1000.0;
    const double late = double(nowNs - m_firstNs) / 1e9 * m_rate - double(m_media);
    m_floor = std::min(late, m_floor + kFloorRiseMsPerSecond * perMs * seconds);
    const float letGo = float(kLetGoMsPerSecond * perMs * seconds);
    m_latePeak = std::max(float(late - m_floor), m_latePeak - letGo);
    // A push of more than 10 ms is a burst that brings its own lead.
    m_pushPeak = std::max(float(std::min(frames, m_rate / 100)), m_pushPeak - letGo);
    m_media += frames;
    return uint32_t(m_latePeak + m_pushPeak);
}

float voiceFilterTap(int phase, int tap) {
    std::call_once(g_tableOnce, buildTable);
    return g_table[phase][tap];
}

void voiceTaps(double fraction, float* taps) {
    const double q = 256.0 * fraction;
    int p = int(q);
    double t = q - p;
    if (p >= 256) {
        p = 255;
        t = 1.0;
    }
    for (int j = 0; j < kTaps; ++j)
        taps[j] = g_table[p][j] + (g_table[p + 1][j] - g_table[p][j]) * float(t);
}

std::unique_ptr<PbVoiceRing> voiceRingCreate(uint32_t sampleRate, uint32_t channels, uint32_t targetMs,
                                             uint32_t lowMs) {
    if ((channels != 1 && channels != 2) || sampleRate == 0)
        return nullptr;
    std::call_once(g_tableOnce, buildTable);
    auto r = std::unique_ptr<PbVoiceRing>(new (std::nothrow) PbVoiceRing);
    if (!r)
        return nullptr;
    r->capacity = std::bit_ceil(2 * sampleRate);
    r->data.reset(new (std::nothrow) float[size_t(r->capacity) * channels]());
    if (!r->data)
        return nullptr;
    r->channels = channels;
    r->sampleRate = sampleRate;
    uint64_t target = uint64_t(sampleRate) * targetMs / 1000;
    uint64_t low = uint64_t(sampleRate) * lowMs / 1000;
    if (target == 0 || target >= r->capacity / 2)
        target = r->capacity / 2;
    if (low >= target)
        low = target / 2;
    r->target = uint32_t(target);
    r->lowMark = uint32_t(low);
    r->maxMark =
        uint32_t(std::min<uint64_t>(low + uint64_t(sampleRate) * kMaxRaiseMs / 1000, (low + target) / 2));
    r->mark.store(r->lowMark);
    r->arrivals = VoiceArrivals(sampleRate);
    return r;
}

int32_t voiceRingLevel(const PbVoiceRing& r, uint32_t position) {
    return int32_t(levelOf(fillFrom(r, r.writeIndex.load(std::memory_order_acquire), position)));
}

uint32_t voiceRingPush(PbVoiceRing& r, const float* samples, uint32_t frames, uint64_t nowNs) {
    if (frames)
        r.arrivalNeed.store(std::min(r.arrivals.arrive(nowNs, frames), r.maxMark), std::memory_order_relaxed);
    const uint32_t mask = r.capacity - 1;
    const uint32_t w = r.writeIndex.load(std::memory_order_relaxed);
    const uint32_t released = r.releasedIndex.load(std::memory_order_acquire);
    const uint32_t room = r.capacity - 1 - fillFrom(r, w, released);
    uint32_t take = frames;
    if (take > room) {
        r.dropped.fetch_add(take - room, std::memory_order_relaxed);
        take = room;
    }
    for (uint32_t f = 0; f < take; ++f)
        std::memcpy(r.data.get() + size_t((w + f) & mask) * r.channels, samples + size_t(f) * r.channels,
                    sizeof(float) * r.channels);
    r.writeIndex.store((w + take) & mask, std::memory_order_release);
    r.pushed.fetch_add(take, std::memory_order_relaxed);
    const uint32_t reader = r.readerPosition.load(std::memory_order_acquire);
    if (levelOf(fillFrom(r, (w + take) & mask, reader)) > r.target && !r.flushRequested.load()) {
        r.flushes.fetch_add(1, std::memory_order_relaxed);
        r.flushRequested.store(1);
    }
    return take;
}

uint32_t voiceRingRead(PbVoiceRing& r, float* out, uint32_t n, uint32_t epoch,
                       std::atomic<float>& sharedIntegral, std::atomic<uint32_t>& sharedEpoch) {
    const uint32_t mask = r.capacity - 1;
    const uint32_t ch = r.channels;
    const uint32_t write = r.writeIndex.load(std::memory_order_acquire);
    if (epoch != r.epochSeen) {
        r.epochSeen = epoch;
        r.integral = sharedIntegral.load(std::memory_order_relaxed);
        r.framesSinceEpoch = 0;
        r.smoothedLevel = float(levelOf(fillFrom(r, write, r.readPosition)));
    }
    const uint32_t mark = steerMark(r, n);
    if (r.flushRequested.load()) {
        const uint32_t a = fillFrom(r, write, r.readPosition);
        if (a > mark + kWindow) {
            const uint32_t skip = a - (mark + kWindow);
            if (r.primed && r.crossfadeLeft == 0) {
                r.crossfadeSource = r.readPosition;
                r.crossfadeLength = r.crossfadeLeft = std::min<uint32_t>(skip, kFade);
            }
            r.readPosition = (r.readPosition + skip) & mask;
            r.skipped.fetch_add(skip, std::memory_order_relaxed);
            r.smoothedLevel = float(mark);
        }
        r.flushRequested.store(0);
    }
    if (!r.primed) {
        uint32_t v = levelOf(fillFrom(r, write, r.readPosition));
        if (v != 0 && v >= mark) {
            // After an underrun, what piled up beyond the mark while the voice was silent is dropped
            // before it fades in: kept, it is delay the rate then plays away, sharp, for as long as it
            // takes. The first start keeps its lead while the mark learns the feed.
            if (v > mark && r.underruns.load(std::memory_order_relaxed) > 0) {
                r.settled = 1;
                r.readPosition = (r.readPosition + (v - mark)) & mask;
                r.skipped.fetch_add(v - mark, std::memory_order_relaxed);
                v = mark;
            }
            r.crossfadeSource = r.readPosition;
            r.primed = 1;
            r.fadeInLeft = kFade;
            r.framesSinceEpoch = 0;
            r.smoothedLevel = float(v);
        }
    }
    if (r.primed && r.driftFollowing)
        controlLaw(r, levelOf(fillFrom(r, write, r.readPosition)), mark, n, epoch, sharedIntegral,
                   sharedEpoch);

    double rate = r.rate.load(std::memory_order_relaxed);
    r.jumpWait = r.jumpWait > n ? r.jumpWait - n : 0;
    // The lead a voice first starts with is its cover while the mark learns the feed: only the rate
    // plays it away.
    if (!r.settled && r.smoothedLevel <= float(mark))
        r.settled = 1;
    if (r.primed && r.driftFollowing && r.crossfadeLeft == 0 && r.fadeInLeft == 0 &&
        (r.settled || r.smoothedLevel < float(mark))) {
        const double steered = quietRate(r, write, n, mark, rate);
        if (steered == rate)
            jumpToMark(r, write, n, mark);
        rate = steered;
    }
    float taps[kTaps];
    double tapsFraction = -1.0; // taps are recomputed only when the fraction moves
    uint32_t fromRing = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (ch == 1 && r.primed && r.crossfadeLeft == 0 && r.fadeInLeft == 0) {
            const uint32_t run = monoRun(r, write, out + i, n - i, rate);
            fromRing += run;
            i += run;
            if (i == n)
                break;
        }
        float* o = out + size_t(i) * ch;
        if (r.primed && fillFrom(r, write, r.readPosition) < 32) {
            r.underrunFrames.fetch_add(n - i, std::memory_order_relaxed);
            r.underruns.fetch_add(1, std::memory_order_relaxed);
            r.underrunBoost =
                std::min(r.underrunBoost + kUnderrunStepMs * float(r.sampleRate) / 1000.0f, float(r.maxMark));
            r.primed = 0;
            r.fadeOutLeft = kFade;
            r.crossfadeLeft = 0;
        }
        if (r.primed) {
            float cur[2] = {0, 0}, old[2] = {0, 0};
            const bool mono = ch == 1;
            if (mono) {
                cur[0] = interpolateMono(r, r.readPosition, r.fraction);
            } else {
                if (r.fraction != tapsFraction) {
                    voiceTaps(r.fraction, taps);
                    tapsFraction = r.fraction;
                }
                interpolate(r, r.readPosition, taps, cur);
            }
            if (r.crossfadeLeft > 0) {
                if (mono) {
                    old[0] = interpolateMono(r, r.crossfadeSource, r.fraction);
                } else {
                    interpolate(r, r.crossfadeSource, taps, old);
                }
                const float g = float(r.crossfadeLength - r.crossfadeLeft + 1) / float(r.crossfadeLength + 1);
                for (uint32_t c = 0; c < ch; ++c)
                    cur[c] = cur[c] * g + old[c] * (1.0f - g);
                --r.crossfadeLeft;
            }
            if (r.fadeInLeft > 0) {
                const float g = float(kFade + 1 - r.fadeInLeft) / float(kFade + 1);
                for (uint32_t c = 0; c < ch; ++c)
                    cur[c] *= g;
                --r.fadeInLeft;
            }
            for (uint32_t c = 0; c < ch; ++c)
                o[c] = r.lastOutput[c] = cur[c];
            const double step = rate + r.fraction;
            const uint32_t whole = uint32_t(step);
            r.readPosition = (r.readPosition + whole) & mask;
            r.crossfadeSource = (r.crossfadeSource + whole) & mask;
            r.fraction = step - whole;
            ++fromRing;
        } else if (r.fadeOutLeft > 0) {
            const float g = float(r.fadeOutLeft) / float(kFade + 1);
            for (uint32_t c = 0; c < ch; ++c)
                o[c] = r.lastOutput[c] * g;
            --r.fadeOutLeft;
        } else {
            for (uint32_t c = 0; c < ch; ++c)
                o[c] = 0;
        }
    }
    r.readerPosition.store(r.readPosition, std::memory_order_release);
    // The frames behind the reader stay, for a jump back; while a crossfade runs, behind the one of
    // its two positions further back.
    uint32_t behind = r.readPosition;
    if (r.crossfadeLeft > 0 && fillFrom(r, write, r.crossfadeSource) > fillFrom(r, write, behind))
        behind = r.crossfadeSource;
    r.releasedIndex.store((behind - kVoiceHistory) & mask, std::memory_order_release);
    return fromRing;
}

PbStream* voiceCreate(uint32_t channels, uint32_t sampleRate, uint32_t targetMs, uint32_t lowMs) {
    auto ring = voiceRingCreate(sampleRate, channels, targetMs, lowMs);
    if (!ring)
        return nullptr;
    auto* s = new (std::nothrow) PbStream;
    if (!s)
        return nullptr;
    s->voice = 1;
    s->channels.store(channels);
    s->voiceRing = std::move(ring);
    return s;
}

} // namespace purlbeam

using namespace purlbeam;

namespace {

PbResult createVoice(uint32_t channels, int32_t is2d, float x, float y, float z, float gain,
                     float maxDistance, uint32_t targetMs, uint32_t lowMs, PbHandle* handle) {
    PbStream* voice = voiceCreate(channels, engine().sampleRate, targetMs, lowMs);
    if (!voice)
        return PB_ERROR_OUT_OF_MEMORY;
    return startStreamSlot(voice, is2d, x, y, z, 1, 1.0f, gain, maxDistance, handle);
}

// Finds the voice under a handle and counts the caller in as its user; nullptr when there is none.
PbStream* acquireVoice(PbHandle h, PbSource*& slot) {
    slot = slotOf(h);
    if (!slot)
        return nullptr;
    slot->streamUsers.fetch_add(1);
    PbStream* v = slot->stream.load();
    if (!v || !v->voice || slot->generation.load() != pb_handle_generation(h)) {
        slot->streamUsers.fetch_sub(1);
        return nullptr;
    }
    return v;
}

} // namespace

extern "C" {

PbResult pb_voice_create_3d(float x, float y, float z, float gain, float maxDistance,
                            uint32_t targetLatencyMs, uint32_t lowMarkMs, PbHandle* handle) {
    return guarded([&]() -> PbResult {
        if (handle)
            *handle = -1;
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        if (!(maxDistance > 0))
            return PB_ERROR_INVALID_ARGS;
        return createVoice(1, 0, x, y, z, gain, maxDistance, targetLatencyMs, lowMarkMs, handle);
    });
}

PbResult pb_voice_create_2d(float gain, uint32_t channels, uint32_t targetLatencyMs, uint32_t lowMarkMs,
                            PbHandle* handle) {
    return guarded([&]() -> PbResult {
        if (handle)
            *handle = -1;
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        if (channels != 1 && channels != 2)
            return PB_ERROR_INVALID_ARGS;
        return createVoice(channels, 1, 0, 0, 0, gain, 0, targetLatencyMs, lowMarkMs, handle);
    });
}

PbResult pb_voice_push(PbHandle handle, const float* samples, uint32_t frames) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        if (!samples && frames != 0)
            return PB_ERROR_INVALID_ARGS;
        PbSource* slot = nullptr;
        PbStream* v = acquireVoice(handle, slot);
        if (!v)
            return PB_ERROR_INVALID_SOURCE;
        if (frames)
            voiceRingPush(*v->voiceRing, samples, frames,
                          uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count()));
        slot->streamUsers.fetch_sub(1);
        return PB_OK;
    });
}

PbResult pb_voice_stats(PbHandle handle, PbVoiceStats* stats) {
    return guarded([&]() -> PbResult {
        if (!stats)
            return PB_ERROR_INVALID_ARGS;
        std::memset(stats, 0, sizeof *stats);
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbSource* slot = nullptr;
        PbStream* v = acquireVoice(handle, slot);
        if (!v)
            return PB_ERROR_INVALID_SOURCE;
        const PbVoiceRing& r = *v->voiceRing;
        stats->pushed = r.pushed.load();
        stats->dropped = r.dropped.load();
        stats->skipped = r.skipped.load();
        stats->underrunFrames = r.underrunFrames.load();
        stats->flushes = r.flushes.load();
        stats->lead = voiceRingLevel(r, r.readerPosition.load());
        stats->channels = int32_t(r.channels);
        stats->underruns = r.underruns.load();
        stats->driftPpm = int32_t(std::lround((double(r.rate.load()) - 1.0) * 1000000.0));
        stats->mark = int32_t(r.mark.load());
        slot->streamUsers.fetch_sub(1);
        return PB_OK;
    });
}

} // extern "C"
