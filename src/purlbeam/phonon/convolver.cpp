#include "purlbeam/phonon/convolver.h"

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

InputLine::InputLine(const FftPlan& plan, uint32_t partitions)
    : m_plan(plan), m_partitions(std::max<uint32_t>(1, partitions)), m_time(2 * kPartition),
      m_spectra(size_t(m_partitions) * kBins), m_acc(kBins), m_out(2 * kPartition) {}

void InputLine::reset() {
    std::fill(m_time.begin(), m_time.end(), 0.0f);
    std::fill(m_spectra.begin(), m_spectra.end(), kiss_fft_cpx{0, 0});
    m_head = 0;
}

void InputLine::push(const float* block) {
    std::memmove(m_time.data(), m_time.data() + kPartition, kPartition * sizeof(float));
    std::memcpy(m_time.data() + kPartition, block, kPartition * sizeof(float));
    m_head = (m_head + m_partitions - 1) % m_partitions;
    m_plan.forward(m_time.data(), m_spectra.data() + size_t(m_head) * kBins);
}

void InputLine::convolve(const FilterSpectrum& filter, float* out) {
    std::fill(m_acc.begin(), m_acc.end(), kiss_fft_cpx{0, 0});
    const uint32_t parts = std::min(filter.partitions, m_partitions);
    for (uint32_t p = 0; p < parts; ++p) {
        const kiss_fft_cpx* x = m_spectra.data() + size_t((m_head + p) % m_partitions) * kBins;
        const kiss_fft_cpx* h = filter.bins.data() + size_t(p) * kBins;
        for (uint32_t k = 0; k < kBins; ++k) {
            m_acc[k].r += x[k].r * h[k].r - x[k].i * h[k].i;
            m_acc[k].i += x[k].r * h[k].i + x[k].i * h[k].r;
        }
    }
    m_plan.inverse(m_acc.data(), m_out.data());
    const float scale = 1.0f / float(2 * kPartition);
    for (uint32_t i = 0; i < kPartition; ++i)
        out[i] = m_out[kPartition + i] * scale;
}

} // namespace purlbeam::phonon
