#pragma once
// The ears of every binaural voice, summed before the inverse transforms. Convolution is linear, so voices
// whose partitions end on the same frames of the engine's clock add their filtered spectra into one pair,
// and the whole mix takes two inverse FFTs per partition instead of two per voice. Only the device thread
// uses a bus; it allocates nothing after creation.

#include "purlbeam/phonon/convolver.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace purlbeam::phonon {

class Context;
struct AudioSettings;

class BinauralBus {
public:
    /// What the voices whose partitions end on one frame add up, before the inverse transforms.
    class Slot {
    public:
        /// The ear's sum of filtered spectra (as InputLine::accumulate adds them), zeroed on first use.
        kiss_fft_cpx* spectrum(int ear);
        /// The ear's sum in time (voices that crossfade filters), zeroed on first use.
        float* wet(int ear);
        /// What both ears get unfiltered, zeroed on first use.
        float* dry();

    private:
        friend class BinauralBus;
        void clear() { m_hasSpectrum = m_hasWet = m_hasDry = false; }
        std::vector<kiss_fft_cpx> m_spectrum; // two ears x kBins
        std::vector<float> m_wet;             // two ears x kPartition
        std::vector<float> m_dry;             // kPartition
        bool m_hasSpectrum = false, m_hasWet = false, m_hasDry = false;
    };

    static std::unique_ptr<BinauralBus> create(const Context& ctx, const AudioSettings& settings);

    /// Starts a mix block of n frames (n <= the frame size) at `frame` of the engine's clock. A block that
    /// does not follow the last one starts the bus over in silence.
    void begin(uint64_t frame, uint32_t n);
    /// The slot of the partition that ends at `boundary`, a multiple of kPartition within the block.
    Slot& slotFor(uint64_t boundary);
    /// Frames of the block's ears still to come from partitions already ended: kPartition less the
    /// block's phase.
    uint32_t pending() const { return m_outCount; }
    /// Adds a voice's own queued ears (count <= pending()) to the frames still to come.
    void addPending(const float* left, const float* right, uint32_t count);
    /// Ends the block: the slots through the inverse transforms, and the block's frames times `gain` added
    /// into the interleaved stereo mix.
    void finish(float* mix, float gain);

    /// Where a frame falls within its partition.
    static uint32_t phase(uint64_t frame) { return uint32_t(frame % kPartition); }

private:
    BinauralBus(const Context& ctx, uint32_t frameSize);
    void restart(uint64_t frame);
    const FftPlan& m_plan;
    std::vector<Slot> m_slots;
    uint64_t m_next = 0;               // the frame the next block should start at
    uint64_t m_firstEnd = 0;           // the first partition end within the block
    uint32_t m_slotsInUse = 0;         // partition ends within the block
    uint32_t m_block = 0;              // frames in the block
    std::vector<float> m_outL, m_outR; // the ears still to be played, from the block's first frame
    uint32_t m_outCount = 0;
    std::vector<float> m_time; // one inverse transform
};

} // namespace purlbeam::phonon
