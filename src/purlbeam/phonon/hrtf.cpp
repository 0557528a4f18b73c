/*
 * Loads head-related responses through libmysofa and serves them as partition spectra ready for
 * convolution. The three creators differ only in how they open the data; each hands the handle to
 * build, which owns it from then on and transforms every measurement into m_table. At run time,
 * filters either copies a table entry or has libmysofa interpolate a response and transforms it on
 * the spot. The Context defined here supplies the buffers for that, sized up front so that the
 * device thread need not allocate.
 */
#include "purlbeam/phonon/phonon.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#ifndef PURLBEAM_DEFAULT_SOFA
// Used when the build defines no path of its own; defaultHrtfPath still prefers the environment
// variable of the same name.
#define PURLBEAM_DEFAULT_SOFA "/usr/share/libmysofa/default.sofa"
#endif

namespace purlbeam::phonon {

namespace {

// Listener space (x right, y up, z back) to the SOFA frame (x front, y left, z up).
void toSofa(const float d[3], float out[3]) {
    out[0] = -d[2];
    out[1] = -d[0];
    out[2] = d[1];
}

// Places an IR after its onset delay (in samples) into a zeroed buffer of `cap` floats.
void placeIr(const float* ir, uint32_t length, float delaySeconds, uint32_t rate, float* dst, uint32_t cap) {
    std::fill(dst, dst + cap, 0.0f);
    // A delay of 0.0005 s at 48000 Hz shifts the response by 24 samples. Whatever would land past
    // cap is dropped.
    long shift = std::lround(double(delaySeconds) * rate);
    if (shift < 0)
        shift = 0;
    for (uint32_t i = 0; i < length && uint32_t(shift) + i < cap; ++i)
        dst[uint32_t(shift) + i] = ir[i];
}

} // namespace

Context::Context() {
    // Four areas of 1024 floats, which Hrtf::filters divides between the two responses, the
    // delayed response and the FFT input.
    m_scratch.filter.assign(4 * kMaxHrtfPartitions * kPartition, 0.0f);
    for (auto& n : m_scratch.next)
        n.bins.assign(size_t(kMaxHrtfPartitions) * kBins, kiss_fft_cpx{0, 0});
    m_scratch.a.assign(kPartition, 0.0f);
    m_scratch.b.assign(kPartition, 0.0f);
}

std::unique_ptr<Context> Context::create() {
    std::unique_ptr<Context> ctx(new Context);
    if (!ctx->m_plan.ok())
        return nullptr;
    return ctx;
}

std::string defaultHrtfPath() {
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("PURLBEAM_DEFAULT_SOFA"); env && *env)
        return env;
    return PURLBEAM_DEFAULT_SOFA;
}

Hrtf::~Hrtf() {
    if (m_easy)
        mysofa_close(m_easy);
}

bool Hrtf::build(MYSOFA_EASY* easy, uint32_t filterLength, uint32_t rate) {
    // Stored before any check, so that the destructor closes the handle even when the set is
    // refused.
    m_easy = easy;
    // Longer responses than the effects keep are refused rather than cut mid-tail.
    if (!easy || filterLength == 0 || filterLength > kMaxHrtfPartitions * kPartition || !easy->hrtf ||
        easy->hrtf->M == 0 || !easy->lookup)
        return false;
    m_rate = rate;
    m_filterLength = filterLength;
    m_measurements = easy->hrtf->M;
    const uint32_t cap = kMaxHrtfPartitions * kPartition;
    std::vector<float> irL(filterLength), irR(filterLength), placed(cap), scratch(2 * kPartition);
    // Partitions enough for the longest onset delay and the response after it, so none that is all zeros
    // is convolved; interpolated delays lie between measured ones.
    long latest = 0;
    // A first pass reads only the delays, because the partition count must be known before the
    // table can be sized.
    for (uint32_t m = 0; m < m_measurements; ++m) {
        const float* pos = easy->hrtf->SourcePosition.values + 3 * m;
        float dl = 0, dr = 0;
        mysofa_getfilter_float_nointerp(easy, pos[0], pos[1], pos[2], irL.data(), irR.data(), &dl, &dr);
        latest = std::max({latest, std::lround(double(dl) * rate), std::lround(double(dr) * rate)});
    }
    // A 256-tap filter with a latest onset of 40 samples reaches 296 samples and so takes 2
    // partitions. Limiting the delay first keeps the sum from overflowing.
    const uint32_t reach = filterLength + uint32_t(std::min<long>(latest, cap));
    m_partitions = std::min<uint32_t>(kMaxHrtfPartitions, (reach + kPartition - 1) / kPartition);
    m_table.assign(size_t(m_measurements) * 2 * m_partitions * kBins, kiss_fft_cpx{0, 0});
    // Loads run on callers' threads while the device thread convolves: this build has its own plan.
    FftPlan plan;
    if (!plan.ok())
        return false;
    FilterSpectrum spec;
    spec.bins.resize(size_t(m_partitions) * kBins);
    for (uint32_t m = 0; m < m_measurements; ++m) {
        const float* pos = easy->hrtf->SourcePosition.values + 3 * m;
        float dl = 0, dr = 0;
        mysofa_getfilter_float_nointerp(easy, pos[0], pos[1], pos[2], irL.data(), irR.data(), &dl, &dr);
        for (int ear = 0; ear < 2; ++ear) {
            placeIr(ear ? irR.data() : irL.data(), filterLength, ear ? dr : dl, rate, placed.data(),
                    m_partitions * kPartition);
            fillSpectrum(plan, placed.data(), m_partitions * kPartition, spec, scratch.data());
            // Entries are ordered by measurement, then ear, then partition. With 2 partitions, the
            // right ear of measurement 3 starts at 7 x 2 x 257 = 3598. The nearest branch of
            // filters relies on this order.
            std::copy(spec.bins.begin(), spec.bins.end(),
                      m_table.begin() + ptrdiff_t((size_t(m) * 2 + size_t(ear)) * m_partitions * kBins));
        }
    }
    return true;
}

std::unique_ptr<Hrtf> Hrtf::createDefault(const Context&, const AudioSettings& settings) {
    int length = 0, err = 0;
    std::unique_ptr<Hrtf> h(new Hrtf);
    MYSOFA_EASY* easy =
        mysofa_open_no_norm(defaultHrtfPath().c_str(), float(settings.sampleRate), &length, &err);
    // A failed open needs no test of its own: build refuses a null handle, and a negative length
    // becomes 0, which it refuses as well.
    if (!h->build(easy, uint32_t(std::max(length, 0)), settings.sampleRate))
        return nullptr;
    return h;
}

std::unique_ptr<Hrtf> Hrtf::fromFile(const Context&, const AudioSettings& settings, const char* path) {
    if (!path || !*path)
        return nullptr;
    int length = 0, err = 0;
    std::unique_ptr<Hrtf> h(new Hrtf);
    MYSOFA_EASY* easy = mysofa_open(path, float(settings.sampleRate), &length, &err);
    if (!h->build(easy, uint32_t(std::max(length, 0)), settings.sampleRate))
        return nullptr;
    return h;
}

std::unique_ptr<Hrtf> Hrtf::fromMemory(const Context&, const AudioSettings& settings, const void* data,
                                       size_t size) {
    if (!data || !size)
        return nullptr;
    int length = 0, err = 0;
    std::unique_ptr<Hrtf> h(new Hrtf);
    MYSOFA_EASY* easy = mysofa_open_data(static_cast<const char*>(data), long(size),
                                         float(settings.sampleRate), &length, &err);
    if (!h->build(easy, uint32_t(std::max(length, 0)), settings.sampleRate))
        return nullptr;
    return h;
}

int Hrtf::nearestIndex(const float direction[3]) const {
    float c[3];
    toSofa(direction, c);
    // The unit direction is stretched to the innermost measured radius when that exceeds 1: a set
    // measured at 1.4 is searched at length 1.4.
    const float r = m_easy->lookup ? std::max(m_easy->lookup->radius_min, 1.0f) : 1.0f;
    for (float& v : c)
        v *= r;
    return mysofa_lookup(m_easy->lookup, c);
}

// Both outputs must already hold room for the partitions, as the copies write into existing bins.
// Left and right get the same partition count in either mode.
void Hrtf::filters(const float direction[3], bool nearest, FilterSpectrum& left, FilterSpectrum& right,
                   float* scratch, const FftPlan& plan) const {
    const size_t perEar = size_t(m_partitions) * kBins;
    if (nearest) {
        int m = nearestIndex(direction);
        // A lookup without a usable result falls back to the first measurement, which exists
        // because build refuses empty sets.
        if (m < 0 || uint32_t(m) >= m_measurements)
            m = 0;
        const kiss_fft_cpx* base = m_table.data() + size_t(m) * 2 * perEar;
        std::copy(base, base + perEar, left.bins.begin());
        std::copy(base + perEar, base + 2 * perEar, right.bins.begin());
        left.partitions = right.partitions = m_partitions;
        return;
    }
    float c[3];
    toSofa(direction, c);
    // The areas start at 0, 1024, 2048 and 3072 floats, within the 4096 that Context allocates.
    float* irL = scratch;
    float* irR = scratch + kMaxHrtfPartitions * kPartition;
    float* placed = scratch + 2 * kMaxHrtfPartitions * kPartition;
    float* fft = placed + kMaxHrtfPartitions * kPartition;
    float dl = 0, dr = 0;
    mysofa_getfilter_float(m_easy, c[0], c[1], c[2], irL, irR, &dl, &dr);
    const uint32_t len = std::min(m_filterLength, kMaxHrtfPartitions * kPartition);
    // Both ears share the placed and fft areas, so the left one has to be transformed before the
    // right one is placed.
    placeIr(irL, len, dl, m_rate, placed, m_partitions * kPartition);
    fillSpectrum(plan, placed, m_partitions * kPartition, left, fft);
    placeIr(irR, len, dr, m_rate, placed, m_partitions * kPartition);
    fillSpectrum(plan, placed, m_partitions * kPartition, right, fft);
    left.partitions = right.partitions = m_partitions;
}

} // namespace purlbeam::phonon
