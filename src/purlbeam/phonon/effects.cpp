/*
 * Turns a voice's mono samples into two ears or ambisonic channels, one partition or one sample at
 * a time. The convolving effects collect input in m_in until a partition is full, push it into
 * their InputLine and append the result to output queues that begin with one partition of zeros.
 * While an effect plays from its own queue, m_inFill + m_outCount equals kPartition between
 * applies, whatever n is. BinauralEffect can instead add its partitions to a shared BinauralBus
 * while their boundaries agree, and returns to its queue when they do not. DirectEffect adds no
 * block delay and carries only filter states and the last gains between calls.
 */
#include "purlbeam/phonon/phonon.h"
#include "purlbeam/silence.h"
#include "purlbeam/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace purlbeam::phonon {

namespace {

constexpr float kPi = 3.14159265358979f;

// Removes the first n frames of a FIFO of `count` frames.
void popFront(std::vector<float>& fifo, uint32_t& count, uint32_t n) {
    // The ranges overlap when more than n frames stay behind, which memcpy does not allow. n must
    // not exceed count, or the unsigned difference wraps.
    std::memmove(fifo.data(), fifo.data() + n, size_t(count - n) * sizeof(float));
    count -= n;
}

} // namespace

// ---- Binaural -----------------------------------------------------------------------------------------

BinauralEffect::BinauralEffect(const Context& ctx, uint32_t frameSize)
    : m_ctx(ctx), m_line(ctx.plan(), kMaxHrtfPartitions), m_in(kPartition),
      m_outL(kPartition + frameSize + kPartition), m_outR(kPartition + frameSize + kPartition) {
    // Room for the longest filter is taken here, so processBlock can copy a new one in without
    // allocating.
    for (int e = 0; e < 2; ++e)
        m_cur[e].bins.assign(size_t(kMaxHrtfPartitions) * kBins, kiss_fft_cpx{0, 0});
    reset();
}

// The HRTF argument is not used: each apply names its own in the params, and processBlock reacts
// when it changes.
std::unique_ptr<BinauralEffect> BinauralEffect::create(const Context& ctx, const AudioSettings& settings,
                                                       const Hrtf&) {
    if (!settings.sampleRate || !settings.frameSize)
        return nullptr;
    return std::unique_ptr<BinauralEffect>(new BinauralEffect(ctx, settings.frameSize));
}

// Forgets all input, the filter and the bus membership. With m_haveFilter cleared, the next block
// takes its filter at once instead of fading from an old one.
void BinauralEffect::reset() {
    m_line.reset();
    m_haveFilter = false;
    m_filterHrtf = nullptr;
    m_filterIndex = -1;
    m_inFill = 0;
    std::fill(m_in.begin(), m_in.end(), 0.0f);
    std::fill(m_outL.begin(), m_outL.end(), 0.0f);
    std::fill(m_outR.begin(), m_outR.end(), 0.0f);
    m_outCount = kPartition; // the latency of one partition
    m_onBus = false;
    m_ownEars = false;
}

// Leaving comes first because the effect's own queue has no valid count while it is on the bus.
// The flag then stops apply from trying to join again.
void BinauralEffect::keepOwnEars() {
    if (m_onBus)
        leaveBus();
    m_ownEars = true;
}

// Renders the full partition in m_in with the params of the latest apply, even if part of it
// arrived under earlier ones. The Context's scratch is shared between effects, so nothing in it
// outlives this call: a new filter is copied to m_cur at the end.
void BinauralEffect::processBlock(BinauralBus::Slot* slot) {
    Context::Scratch& scratch = m_ctx.scratch();
    FilterSpectrum* next = scratch.next;
    m_line.push(m_in.data());
    const BinauralParams& p = m_params;
    float* outL = m_outL.data() + m_outCount;
    float* outR = m_outR.data() + m_outCount;
    const float* dry = m_line.lastBlock();
    const float blend = std::clamp(p.spatialBlend, 0.0f, 1.0f);

    // Without an HRTF the input passes through unchanged. It comes from the line, one partition
    // late like the convolved path, so switching does not shift the sound in time.
    if (!p.hrtf) {
        if (slot) {
            if (!m_line.lastBlockSilent()) {
                float* d = slot->dry();
                for (uint32_t i = 0; i < kPartition; ++i)
                    d[i] += dry[i];
            }
            return;
        }
        for (uint32_t i = 0; i < kPartition; ++i)
            outL[i] = outR[i] = dry[i];
        m_outCount += kPartition;
        return;
    }
    // A new filter is taken when the HRTF, the mode or the direction changed noticeably (about 1 degree),
    // and the block crossfades from the old filter's output to the new one's.
    bool change = !m_haveFilter || p.hrtf != m_filterHrtf || p.nearest != m_filterNearest;
    int index = -1;
    if (!change) {
        if (p.nearest) {
            // Nearest filters change in steps, so comparing indices avoids fetching the same
            // measurement again however much the direction moves.
            index = p.hrtf->nearestIndex(p.direction);
            change = index != m_filterIndex;
        } else {
            // The reference is the direction of the filter in use, not that of the last block, so
            // slow movement adds up until it crosses the threshold. This relies on unit vectors.
            float dot = p.direction[0] * m_filterDir[0] + p.direction[1] * m_filterDir[1] +
                        p.direction[2] * m_filterDir[2];
            change = dot < 0.99985f;
        }
    }
    if (change) {
        p.hrtf->filters(p.direction, p.nearest, next[0], next[1], scratch.filter.data(), m_ctx.plan());
        // The index is still -1 when the HRTF or mode change decided the matter before any lookup.
        // It has to be known now, or the next block would see a change again.
        if (p.nearest && index < 0)
            index = p.hrtf->nearestIndex(p.direction);
    }
    // The very first filter has no predecessor to fade from and is used at full strength from its
    // first frame.
    const bool crossfade = change && m_haveFilter;
    for (int ear = 0; ear < 2; ++ear) {
        const FilterSpectrum& filter = change ? next[ear] : m_cur[ear];
        // A steady filter can stay in the frequency domain and be summed there. A crossfade has a
        // gain that varies within the block, so it is worked out in time and added to the slot's
        // wet signal below.
        if (slot && !crossfade) {
            // The bus transforms the sum of every voice's spectra back once.
            if (blend > 0.0f && !m_line.silentFor(filter))
                m_line.accumulate(filter, blend, slot->spectrum(ear));
            continue;
        }
        // On the bus the result goes to scratch.a, which the crossfade also reads. That works
        // because each index is read before it is overwritten.
        float* out = slot ? scratch.a.data() : ear ? outR : outL;
        if (crossfade) {
            m_line.convolve(m_cur[ear], scratch.a.data());
            m_line.convolve(next[ear], scratch.b.data());
            for (uint32_t i = 0; i < kPartition; ++i) {
                // The ramp runs from 1/256 to exactly 1, so the block ends wholly on the new
                // filter and the next one continues without a step.
                float g = float(i + 1) / float(kPartition);
                out[i] = scratch.a[i] * (1.0f - g) + scratch.b[i] * g;
            }
        } else {
            m_line.convolve(filter, out);
        }
        if (slot) {
            float* wet = slot->wet(ear);
            for (uint32_t i = 0; i < kPartition; ++i)
                wet[i] += blend * out[i];
        } else {
            for (uint32_t i = 0; i < kPartition; ++i)
                out[i] = blend * out[i] + (1.0f - blend) * dry[i];
        }
    }
    // The dry share goes to the bus once, outside the ear loop. With a blend of 0.25 the ears get
    // 0.25 of the wet signal and the slot's dry signal 0.75 of the input.
    if (slot && blend < 1.0f && !m_line.lastBlockSilent()) {
        float* d = slot->dry();
        for (uint32_t i = 0; i < kPartition; ++i)
            d[i] += (1.0f - blend) * dry[i];
    }
    // Only now may m_cur be overwritten, since the crossfade above still needed the old pair for
    // both ears.
    if (change) {
        for (int ear = 0; ear < 2; ++ear) {
            m_cur[ear].partitions = next[ear].partitions;
            std::copy(next[ear].bins.begin(), next[ear].bins.end(), m_cur[ear].bins.begin());
        }
        m_haveFilter = true;
        m_filterHrtf = p.hrtf;
        m_filterNearest = p.nearest;
        m_filterIndex = index;
        std::copy(p.direction, p.direction + 3, m_filterDir);
    }
    if (!slot)
        m_outCount += kPartition;
}

// Example: with m_inFill 200, m_outCount 56 and n 100, the partition fills after 56 frames and is
// written behind the 56 queued ones. The count rises to 312, 100 frames are handed out, and 212
// queued plus 44 collected make 256 again. The queues' size covers this for n up to the frame
// size.
void BinauralEffect::apply(const BinauralParams& params, const float* in, uint32_t n, float* left,
                           float* right) {
    m_params = params;
    for (uint32_t i = 0; i < n; ++i) {
        m_in[m_inFill++] = in[i];
        if (m_inFill == kPartition) {
            processBlock(nullptr);
            m_inFill = 0;
        }
    }
    std::memcpy(left, m_outL.data(), n * sizeof(float));
    std::memcpy(right, m_outR.data(), n * sizeof(float));
    // Both ears share one count and popFront lowers the one it is given, so each call works on a
    // copy.
    uint32_t count = m_outCount;
    popFront(m_outL, count, n);
    count = m_outCount;
    popFront(m_outR, count, n);
    m_outCount = count;
}

// Three places can still hold sound: the line's past blocks, the partition being collected and the
// queued ears. All must be exactly zero, as a join resets the phase and clears the queues.
bool BinauralEffect::quiet() const {
    const auto zero = [](float x) { return x == 0.0f; };
    return m_line.silent() && std::all_of(m_in.begin(), m_in.begin() + m_inFill, zero) &&
           std::all_of(m_outL.begin(), m_outL.begin() + m_outCount, zero) &&
           std::all_of(m_outR.begin(), m_outR.begin() + m_outCount, zero);
}

void BinauralEffect::joinBus(uint64_t frame, BinauralBus& bus) {
    const uint32_t phase = BinauralBus::phase(frame);
    if (phase == m_inFill && m_outCount == bus.pending()) {
        // Already in step with the bus: what is queued plays from the bus instead.
        bus.addPending(m_outL.data(), m_outR.data(), m_outCount);
    } else if (quiet()) {
        // Nothing is left to hear, so the partial partition starts over at the bus's phase (the frames
        // before this one count as silence): the latency stays one partition.
        std::fill(m_in.begin(), m_in.begin() + phase, 0.0f);
        m_inFill = phase;
    } else {
        // Neither in step nor quiet: the effect goes on with its own ears, and the next bus apply
        // tries again.
        return;
    }
    std::fill(m_outL.begin(), m_outL.end(), 0.0f);
    std::fill(m_outR.begin(), m_outR.end(), 0.0f);
    m_onBus = true;
}

void BinauralEffect::leaveBus() {
    // The bus already plays what was rendered; the effect's own queue takes up from its partial partition.
    std::fill(m_outL.begin(), m_outL.end(), 0.0f);
    std::fill(m_outR.begin(), m_outR.end(), 0.0f);
    // Restores the sum of m_inFill and m_outCount that the queue depends on: with 100 frames
    // collected, 156 zeros are queued before the next partition's output.
    m_outCount = kPartition - m_inFill;
    m_onBus = false;
}

bool BinauralEffect::apply(const BinauralParams& params, const float* in, uint32_t n, uint64_t frame,
                           BinauralBus& bus, float* left, float* right) {
    // Frames skipped (a pause, or out of range) put the effect out of step with the bus until it is.
    if (m_onBus && frame != m_busFrame)
        leaveBus();
    // An effect that has just left may rejoin in the same call, if it is quiet or its phase and
    // queue length fit the bus at the new frame.
    if (!m_onBus && !m_ownEars)
        joinBus(frame, bus);
    if (!m_onBus) {
        apply(params, in, n, left, right);
        return true;
    }
    m_params = params;
    for (uint32_t i = 0; i < n; ++i) {
        m_in[m_inFill++] = in[i];
        if (m_inFill == kPartition) {
            // The slot is looked up by the clock position just past the partition's last frame: a
            // partition covering frames 0 to 255 asks for 256.
            processBlock(&bus.slotFor(frame + i + 1));
            m_inFill = 0;
        }
    }
    // The next call must start here to count as continuous. After 128 frames from 512, anything
    // but 640 makes the effect leave the bus.
    m_busFrame = frame + n;
    return false;
}

// ---- Direct -------------------------------------------------------------------------------------------

DirectEffect::DirectEffect(const AudioSettings& s)
    : m_lowCoef(std::exp(-2.0f * kPi * 800.0f / float(s.sampleRate))),
      m_highCoef(std::exp(-2.0f * kPi * 8000.0f / float(s.sampleRate))) {}

// Only mono is handled, and the constructor divides by the rate. At 48000 Hz its one-pole
// coefficients come to about 0.90 for 800 Hz and 0.35 for 8 kHz.
std::unique_ptr<DirectEffect> DirectEffect::create(const AudioSettings& settings, uint32_t channels) {
    if (channels != 1 || !settings.sampleRate)
        return nullptr;
    return std::unique_ptr<DirectEffect>(new DirectEffect(settings));
}

void DirectEffect::reset() {
    m_low = m_high = 0;
    // Makes the next apply start at its target gains rather than glide from those in use before
    // the reset.
    m_first = true;
}

namespace {

// The three bands' split and gains, the mixer's per-voice loop: its two filters are chains from sample
// to sample, which fused multiply-adds shorten.
PURLBEAM_VECTOR_CLONES void weighBands(const float* in, float* out, uint32_t n, const float prev[3],
                                       const float target[3], float lowCoef, float highCoef, float& lowState,
                                       float& highState) {
    // Silence into filters at rest comes out as silence, whatever the gains: a room's quiet voices.
    if (lowState == 0.0f && highState == 0.0f && isDigitalSilence(in, n)) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    // Gains glide from the previous block's to this one's, so moving sources do not click.
    const float inv = n ? 1.0f / float(n) : 0.0f;
    float lowY = lowState, highY = highState;
    for (uint32_t i = 0; i < n; ++i) {
        // Reaches the target on the last sample: from gain 1 to 0.5 over four samples gives 0.875,
        // 0.75, 0.625 and 0.5.
        const float t = float(i + 1) * inv;
        const float x = in[i];
        lowY = (1.0f - lowCoef) * x + lowCoef * lowY;
        highY = (1.0f - highCoef) * x + highCoef * highY; // below 8 kHz
        // The bands add up to x by construction, so equal gains only scale the signal. With x 1,
        // lowY 0.2 and highY 0.7 they are 0.2, 0.5 and 0.3.
        const float low = lowY, high = x - highY, mid = x - low - high;
        const float gl = prev[0] + (target[0] - prev[0]) * t;
        const float gm = prev[1] + (target[1] - prev[1]) * t;
        const float gh = prev[2] + (target[2] - prev[2]) * t;
        out[i] = gl * low + gm * mid + gh * high;
    }
    lowState = lowY;
    highState = highY;
}

} // namespace

// Multiplies the enabled factors into one gain per band: attenuation 0.5 and directivity 0.8 give
// 0.4, and air absorption of 1, 0.9 and 0.5 turns that into 0.4, 0.36 and 0.2.
void DirectEffect::apply(const DirectParams& p, const float* in, float* out, uint32_t n) {
    float broad = 1.0f;
    if (p.applyDistance)
        broad *= p.distanceAttenuation;
    if (p.applyDirectivity)
        broad *= p.directivity;
    float target[3] = {broad, broad, broad};
    if (p.applyAirAbsorption)
        for (int b = 0; b < 3; ++b)
            target[b] *= std::clamp(p.airAbsorption[b], 0.0f, 1.0f);
    if (m_first) {
        std::copy(target, target + 3, m_prev);
        m_first = false;
    }
    weighBands(in, out, n, m_prev, target, m_lowCoef, m_highCoef, m_low, m_high);
    std::copy(target, target + 3, m_prev);
}

// ---- Reflections --------------------------------------------------------------------------------------

namespace {
// Delay lengths in samples at 44100 Hz, scaled to the actual rate by the constructor: 1116 becomes
// 1214 at 48000 Hz. They differ so that the loops' echoes do not fall together.
constexpr uint32_t kCombTunings[4] = {1116, 1277, 1422, 1557};
constexpr uint32_t kApTunings[2] = {556, 341};
} // namespace

ReflectionEffect::ReflectionEffect(const Context& ctx, const AudioSettings& s, uint32_t partitions)
    : m_ctx(ctx), m_rate(s.sampleRate), m_line(ctx.plan(), partitions), m_in(kPartition),
      m_block(kPartition) {
    for (auto& o : m_out)
        o.assign(kPartition + s.frameSize + kPartition, 0.0f);
    for (int i = 0; i < 4; ++i)
        m_comb[i].assign(std::max<uint32_t>(1, uint32_t(double(s.sampleRate) / 44100.0 * kCombTunings[i])),
                         0.0f);
    for (int i = 0; i < 2; ++i)
        m_ap[i].assign(std::max<uint32_t>(1, uint32_t(double(s.sampleRate) / 44100.0 * kApTunings[i])), 0.0f);
    reset();
}

std::unique_ptr<ReflectionEffect> ReflectionEffect::create(const Context& ctx, const AudioSettings& settings,
                                                           uint32_t irSize, uint32_t channels) {
    if (channels != 4 || !irSize || !settings.sampleRate)
        return nullptr;
    // Rounds up so the last taps get a partition too: 48000 taps need 188.
    const uint32_t parts = (irSize + kPartition - 1) / kPartition;
    return std::unique_ptr<ReflectionEffect>(new ReflectionEffect(ctx, settings, parts));
}

void ReflectionEffect::reset() {
    m_line.reset();
    m_inFill = 0;
    for (auto& o : m_out)
        std::fill(o.begin(), o.end(), 0.0f);
    m_outCount = kPartition;
    for (int i = 0; i < 4; ++i) {
        std::fill(m_comb[i].begin(), m_comb[i].end(), 0.0f);
        m_combPos[i] = 0;
        m_combStore[i] = 0;
    }
    for (int i = 0; i < 2; ++i) {
        std::fill(m_ap[i].begin(), m_ap[i].end(), 0.0f);
        m_apPos[i] = 0;
    }
}

// The input is transformed once for all four channels. The count moves only after the loop,
// because every channel writes at the same offset.
void ReflectionEffect::convolveBlock(const ImpulseResponse& ir) {
    m_line.push(m_in.data());
    for (int c = 0; c < 4; ++c)
        m_line.convolve(ir.channels[c], m_out[c].data() + m_outCount);
    m_outCount += kPartition;
}

float ReflectionEffect::parametricSample(float x, const float times[3]) {
    const float mid = std::max(times[1], 0.05f);
    // High bands decay faster when their time is shorter: damp the comb loop accordingly.
    const float damp = std::clamp(1.0f - std::max(times[2], 0.01f) / mid, 0.0f, 0.7f);
    float sum = 0;
    for (int i = 0; i < 4; ++i) {
        auto& line = m_comb[i];
        const float delay = float(line.size());
        // Feedback for a 60 dB decay over the given time; always below 1.
        const float g = std::min(0.98f, std::pow(10.0f, -3.0f * delay / (mid * float(m_rate))));
        // The oldest sample is read before its place is overwritten, which makes the delay exactly
        // the line's length.
        float out = line[m_combPos[i]];
        m_combStore[i] = out * (1.0f - damp) + m_combStore[i] * damp;
        line[m_combPos[i]] = x + m_combStore[i] * g;
        m_combPos[i] = (m_combPos[i] + 1) % uint32_t(line.size());
        sum += out;
    }
    float y = sum * 0.25f;
    for (int i = 0; i < 2; ++i) {
        auto& line = m_ap[i];
        float b = line[m_apPos[i]];
        // The line must take the incoming y before y is replaced by this stage's output two steps
        // later.
        line[m_apPos[i]] = y + b * 0.5f;
        m_apPos[i] = (m_apPos[i] + 1) % uint32_t(line.size());
        y = b - y;
    }
    return y;
}

void ReflectionEffect::apply(const ReflectionParams& p, const float* in, uint32_t n, float* const* out) {
    if (p.type == ReflectionType::Parametric) {
        for (uint32_t i = 0; i < n; ++i)
            out[0][i] = parametricSample(in[i] * 0.3f, p.reverbTimes);
        return;
    }
    // Without a response the outputs are zeroed, while the collected input, the line and the
    // queues stay as they were.
    if (!p.ir) {
        for (uint32_t c = 0; c < p.channels && c < 4; ++c)
            std::fill(out[c], out[c] + n, 0.0f);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        m_in[m_inFill++] = in[i];
        if (m_inFill == kPartition) {
            convolveBlock(*p.ir);
            m_inFill = 0;
        }
    }
    for (uint32_t c = 0; c < 4; ++c) {
        if (c < p.channels)
            std::memcpy(out[c], m_out[c].data(), n * sizeof(float));
        // All four queues advance, including channels the caller did not ask for, since one
        // m_outCount describes them all.
        uint32_t count = m_outCount;
        popFront(m_out[c], count, n);
    }
    m_outCount -= n;
}

// ---- Ambisonics ---------------------------------------------------------------------------------------

std::unique_ptr<AmbisonicsBinauralEffect> AmbisonicsBinauralEffect::create(const AudioSettings& settings,
                                                                           const Hrtf*, uint32_t order) {
    if (order != 1 || !settings.sampleRate)
        return nullptr;
    return std::make_unique<AmbisonicsBinauralEffect>();
}

void AmbisonicsBinauralEffect::apply(const float* const* in, uint32_t n, float* left, float* right) {
    // Cardioids pointing left and right: W plus or minus the left-right component Y.
    for (uint32_t i = 0; i < n; ++i) {
        // For W and Y both 1, a source fully to the left, this gives 1 on the left and 0 on the
        // right.
        left[i] = 0.5f * (in[0][i] + in[1][i]);
        right[i] = 0.5f * (in[0][i] - in[1][i]);
    }
}

} // namespace purlbeam::phonon
