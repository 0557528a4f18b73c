#pragma once
// Uniformly partitioned FFT convolution (overlap-save with a frequency-domain delay line). Filters are
// held as spectra of partitions of kPartition taps; one input line can feed several filters.

#include <kiss_fftr.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace purlbeam::phonon {

/// Partition length in frames; also the latency of every convolving effect.
constexpr uint32_t kPartition = 256;
constexpr uint32_t kBins = kPartition + 1;

/// Forward and inverse real FFT of 2 x kPartition points.
class FftPlan {
public:
    FftPlan();
    ~FftPlan();
    FftPlan(const FftPlan&) = delete;
    FftPlan& operator=(const FftPlan&) = delete;
    bool ok() const { return m_fwd && m_inv; }
    void forward(const float* time, kiss_fft_cpx* freq) const { kiss_fftr(m_fwd, time, freq); }
    void inverse(const kiss_fft_cpx* freq, float* time) const { kiss_fftri(m_inv, freq, time); }

private:
    kiss_fftr_cfg m_fwd = nullptr;
    kiss_fftr_cfg m_inv = nullptr;
};

/// A filter's spectra: partitions x kBins bins.
struct FilterSpectrum {
    uint32_t partitions = 0;
    std::vector<kiss_fft_cpx> bins;
};

/// Transforms an impulse response into partition spectra (allocates; not for the device thread).
FilterSpectrum makeSpectrum(const FftPlan& plan, const float* ir, uint32_t length);
/// The same into an existing spectrum sized for at least ceil(length / kPartition) partitions.
void fillSpectrum(const FftPlan& plan, const float* ir, uint32_t length, FilterSpectrum& out, float* scratch);

/// The input side: the last partitions of input spectra.
class InputLine {
public:
    InputLine(const FftPlan& plan, uint32_t partitions);
    void reset();
    /// Takes one block of kPartition input frames.
    void push(const float* block);
    /// Convolves the pushed input with a filter; writes kPartition output frames. Once every block a
    /// filter reaches is digital silence, so is the output, and no transform is made.
    void convolve(const FilterSpectrum& filter, float* out);
    /// Whether every block a filter reaches is digital silence, so that its output is too.
    bool silentFor(const FilterSpectrum& filter) const {
        return m_silentBlocks > std::min(filter.partitions, m_partitions);
    }
    /// Whether every block the line holds is digital silence.
    bool silent() const { return m_silentBlocks > m_partitions; }
    /// Whether the last pushed block was digital silence.
    bool lastBlockSilent() const { return m_silentBlocks > 0; }
    /// Adds gain times the spectrum convolve would transform back to `acc` (kBins bins); a silent line adds
    /// nothing.
    void accumulate(const FilterSpectrum& filter, float gain, kiss_fft_cpx* acc);
    const float* lastBlock() const { return m_time.data() + kPartition; }

private:
    void sumProducts(const FilterSpectrum& filter, uint32_t parts); // into m_acc
    const FftPlan& m_plan;
    uint32_t m_partitions;
    uint32_t m_head = 0;
    std::vector<float> m_time;           // the previous and the current block
    std::vector<kiss_fft_cpx> m_spectra; // partitions x kBins, ring
    std::vector<kiss_fft_cpx> m_acc;
    std::vector<float> m_out;
    uint32_t m_silentBlocks; // pushed blocks of digital silence in a row, up to partitions + 1
};

} // namespace purlbeam::phonon
