/*
 * Convolves a voice with an impulse response split into partitions, in the frequency domain.
 * fillSpectrum transforms each partition of the response once; InputLine keeps the spectra of the
 * latest input blocks in a ring. After each push, convolve returns time samples, while accumulate
 * adds the unscaled spectrum to a sum that is inverted elsewhere. Neither moves the ring, so
 * several filters can be applied to one pushed block. Both use m_acc as scratch.
 */
#include "purlbeam/phonon/convolver.h"
#include "purlbeam/silence.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace purlbeam::phonon {

FftPlan::FftPlan() {
    m_fwd = kiss_fftr_alloc(int(2 * kPartition), 0, nullptr, nullptr);
    m_inv = kiss_fftr_alloc(int(2 * kPartition), 1, nullptr, nullptr);
}

FftPlan::~FftPlan() {
    kiss_fftr_free(m_fwd);
    kiss_fftr_free(m_inv);
}

// The caller sizes out.bins first; a response too long for it loses its tail. Each partition fills
// the first half of scratch, with zeros behind it, which keeps the second half of the later
// inverse free of wrap-around. With a kPartition of 128, 300 samples would take 3 partitions, the
// last holding 44. An empty response still yields one partition of zeros, if bins has room.
void fillSpectrum(const FftPlan& plan, const float* ir, uint32_t length, FilterSpectrum& out,
                  float* scratch) {
    const uint32_t parts = std::max<uint32_t>(1, (length + kPartition - 1) / kPartition);
    out.partitions = std::min<uint32_t>(parts, uint32_t(out.bins.size() / kBins));
    for (uint32_t p = 0; p < out.partitions; ++p) {
        std::fill(scratch, scratch + 2 * kPartition, 0.0f);
        const uint32_t begin = p * kPartition;
        const uint32_t n = begin < length ? std::min(kPartition, length - begin) : 0;
        if (n)
            std::memcpy(scratch, ir + begin, n * sizeof(float));
        plan.forward(scratch, out.bins.data() + size_t(p) * kBins);
    }
}

FilterSpectrum makeSpectrum(const FftPlan& plan, const float* ir, uint32_t length) {
    FilterSpectrum s;
    const uint32_t parts = std::max<uint32_t>(1, (length + kPartition - 1) / kPartition);
    s.bins.resize(size_t(parts) * kBins);
    std::vector<float> scratch(2 * kPartition);
    fillSpectrum(plan, ir, length, s, scratch.data());
    return s;
}

// At least one partition, so the ring's modulo never divides by zero. The silence count starts at
// its cap because all buffers start as zeros.
InputLine::InputLine(const FftPlan& plan, uint32_t partitions)
    : m_plan(plan), m_partitions(std::max<uint32_t>(1, partitions)), m_time(2 * kPartition),
      m_spectra(size_t(m_partitions) * kBins), m_acc(kBins), m_out(2 * kPartition),
      m_silentBlocks(m_partitions + 1) {}

void InputLine::reset() {
    std::fill(m_time.begin(), m_time.end(), 0.0f);
    std::fill(m_spectra.begin(), m_spectra.end(), kiss_fft_cpx{0, 0});
    m_head = 0;
    m_silentBlocks = m_partitions + 1;
}

void InputLine::push(const float* block) {
    // Most voices of a room are silent most of the time: the spectrum of silence is silence.
    const bool silent = isDigitalSilence(block, kPartition);
    if (silent && m_silentBlocks == m_partitions + 1) {
        // Silent long enough that both halves of the time line and every partition's spectrum are
        // zeros already: only the ring's head moves.
        m_head = (m_head + m_partitions - 1) % m_partitions;
        return;
    }
    // The cap is one more than the ring's size because the first silent block still shares its
    // transform with the sound before it. With 3 partitions, it takes 4 silent blocks to fill the
    // ring with zero spectra.
    m_silentBlocks = silent ? std::min(m_silentBlocks + 1, m_partitions + 1) : 0;
    std::memmove(m_time.data(), m_time.data() + kPartition, kPartition * sizeof(float));
    std::memcpy(m_time.data() + kPartition, block, kPartition * sizeof(float));
    // The head steps backwards, so m_head + p is the block pushed p blocks ago.
    m_head = (m_head + m_partitions - 1) % m_partitions;
    kiss_fft_cpx* spectrum = m_spectra.data() + size_t(m_head) * kBins;
    // Two silent blocks in a row leave both halves of m_time zero, so the transform can be
    // skipped.
    if (m_silentBlocks >= 2)
        std::fill(spectrum, spectrum + kBins, kiss_fft_cpx{0, 0});
    else
        m_plan.forward(m_time.data(), spectrum);
}

namespace {

static_assert(sizeof(kiss_fft_cpx) == 2 * sizeof(float), "bins are interleaved float pairs");

// acc (+)= x * h over the bins, two complex bins to a vector. Each product rounds as the scalar
// x.r * h.r - x.i * h.i and x.r * h.i + x.i * h.r would, so the sums are the plain loop's.
template <bool kFirst> void multiplyBins(const kiss_fft_cpx* x, const kiss_fft_cpx* h, kiss_fft_cpx* acc) {
    const float* xf = &x[0].r;
    const float* hf = &h[0].r;
    float* af = &acc[0].r;
    uint32_t k = 0;
#if defined(__SSE2__)
    const __m128 signs = _mm_set_ps(1.0f, -1.0f, 1.0f, -1.0f); // lanes r0 i0 r1 i1, from the low one
    for (; k + 2 <= kBins; k += 2) {
        const __m128 xv = _mm_loadu_ps(xf + 2 * k);
        const __m128 hv = _mm_loadu_ps(hf + 2 * k);
        const __m128 xr = _mm_shuffle_ps(xv, xv, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128 xi = _mm_shuffle_ps(xv, xv, _MM_SHUFFLE(3, 3, 1, 1));
        const __m128 hs = _mm_shuffle_ps(hv, hv, _MM_SHUFFLE(2, 3, 0, 1)); // hi hr per bin
        // (xr * hr, xr * hi) plus (-xi * hi, xi * hr). For x = 1 + 2i and h = 3 + 4i that is (3,
        // 4) + (-8, 6) = (-5, 10).
        const __m128 product = _mm_add_ps(_mm_mul_ps(xr, hv), _mm_mul_ps(_mm_mul_ps(xi, hs), signs));
        _mm_storeu_ps(af + 2 * k, kFirst ? product : _mm_add_ps(_mm_loadu_ps(af + 2 * k), product));
    }
#else
    (void)xf;
    (void)hf;
    (void)af;
#endif
    // Takes the bin an odd kBins leaves over, or all bins without SSE2.
    for (; k < kBins; ++k) {
        const float r = x[k].r * h[k].r - x[k].i * h[k].i;
        const float i = x[k].r * h[k].i + x[k].i * h[k].r;
        acc[k].r = kFirst ? r : acc[k].r + r;
        acc[k].i = kFirst ? i : acc[k].i + i;
    }
}

} // namespace

// Pairs filter partition p with the input of p blocks ago. The first product overwrites m_acc, so
// it needs clearing only when there are no parts.
void InputLine::sumProducts(const FilterSpectrum& filter, uint32_t parts) {
    if (parts == 0)
        std::fill(m_acc.begin(), m_acc.end(), kiss_fft_cpx{0, 0});
    for (uint32_t p = 0; p < parts; ++p) {
        const kiss_fft_cpx* x = m_spectra.data() + size_t((m_head + p) % m_partitions) * kBins;
        const kiss_fft_cpx* h = filter.bins.data() + size_t(p) * kBins;
        if (p == 0)
            multiplyBins<true>(x, h, m_acc.data());
        else
            multiplyBins<false>(x, h, m_acc.data());
    }
}

void InputLine::convolve(const FilterSpectrum& filter, float* out) {
    const uint32_t parts = std::min(filter.partitions, m_partitions);
    // More silent blocks than parts means every spectrum the filter would read is zero. At exactly
    // parts, the oldest one still holds the end of the last sound, so the filter's tail must be
    // computed.
    if (m_silentBlocks > parts) {
        std::fill(out, out + kPartition, 0.0f);
        return;
    }
    sumProducts(filter, parts);
    m_plan.inverse(m_acc.data(), m_out.data());
    const float scale = 1.0f / float(2 * kPartition);
    for (uint32_t i = 0; i < kPartition; ++i)
        out[i] = m_out[kPartition + i] * scale;
}

// Adds to acc, which the caller must have initialised, and leaves it untouched when the result
// would be silence. The 1 / (2 * kPartition) scale is left to whoever runs the inverse.
void InputLine::accumulate(const FilterSpectrum& filter, float gain, kiss_fft_cpx* acc) {
    const uint32_t parts = std::min(filter.partitions, m_partitions);
    if (m_silentBlocks > parts)
        return;
    sumProducts(filter, parts);
    float* af = &acc[0].r;
    const float* sf = &m_acc[0].r;
    for (uint32_t k = 0; k < 2 * kBins; ++k)
        af[k] += gain * sf[k];
}

} // namespace purlbeam::phonon
