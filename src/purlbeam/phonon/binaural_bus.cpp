/*
 * Sums the output of many binaural voices per partition and plays it as one pair of ears. Each
 * block runs begin, then the voices' slotFor and addPending calls, then finish. A partition ending
 * at frame E is heard from E onwards, so finish queues its kPartition frames behind those still
 * pending. Slots last for one block, while the queue carries over to the next.
 */
#include "purlbeam/phonon/binaural_bus.h"

#include "purlbeam/phonon/phonon.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace purlbeam::phonon {

// One flag covers both ears, so the first call for either ear zeroes both. The call also marks the
// slot, which makes finish run its inverse transforms.
kiss_fft_cpx* BinauralBus::Slot::spectrum(int ear) {
    if (!m_hasSpectrum) {
        std::fill(m_spectrum.begin(), m_spectrum.end(), kiss_fft_cpx{0, 0});
        m_hasSpectrum = true;
    }
    return m_spectrum.data() + size_t(ear) * kBins;
}

float* BinauralBus::Slot::wet(int ear) {
    if (!m_hasWet) {
        std::fill(m_wet.begin(), m_wet.end(), 0.0f);
        m_hasWet = true;
    }
    return m_wet.data() + size_t(ear) * kPartition;
}

float* BinauralBus::Slot::dry() {
    if (!m_hasDry) {
        std::fill(m_dry.begin(), m_dry.end(), 0.0f);
        m_hasDry = true;
    }
    return m_dry.data();
}

BinauralBus::BinauralBus(const Context& ctx, uint32_t frameSize)
    : m_plan(ctx.plan()), m_slots(frameSize / kPartition + 2), m_outL(kPartition + frameSize + kPartition),
      m_outR(kPartition + frameSize + kPartition), m_time(2 * kPartition) {
    for (Slot& s : m_slots) {
        s.m_spectrum.resize(2 * size_t(kBins));
        s.m_wet.resize(2 * size_t(kPartition));
        s.m_dry.resize(kPartition);
    }
    // Matches no real start frame, so the first begin goes through restart and sets up m_outCount.
    m_next = ~uint64_t(0);
}

std::unique_ptr<BinauralBus> BinauralBus::create(const Context& ctx, const AudioSettings& settings) {
    if (!settings.frameSize)
        return nullptr;
    return std::unique_ptr<BinauralBus>(new BinauralBus(ctx, settings.frameSize));
}

void BinauralBus::restart(uint64_t frame) {
    std::fill(m_outL.begin(), m_outL.end(), 0.0f);
    std::fill(m_outR.begin(), m_outR.end(), 0.0f);
    m_outCount = kPartition - phase(frame);
}

void BinauralBus::begin(uint64_t frame, uint32_t n) {
    if (frame != m_next)
        restart(frame);
    m_block = n;
    m_firstEnd = (frame / kPartition + 1) * kPartition;
    // Counts the partition ends after frame, up to and including frame + n. If kPartition were
    // 128, frame 100 with n = 200 would give 300 / 128 - 100 / 128 = 2 slots, for ends 128 and
    // 256.
    m_slotsInUse = uint32_t((frame + n) / kPartition - frame / kPartition);
    assert(m_slotsInUse < m_slots.size());
    for (uint32_t k = 0; k < m_slotsInUse; ++k)
        m_slots[k].clear();
    m_next = frame + n;
}

BinauralBus::Slot& BinauralBus::slotFor(uint64_t boundary) {
    const uint64_t k = (boundary - m_firstEnd) / kPartition;
    const bool inBlock = boundary >= m_firstEnd && k < m_slotsInUse && boundary % kPartition == 0;
    assert(inBlock);
    // The last slot is never in use: an end outside the block is lost, not written past the slots.
    return inBlock ? m_slots[size_t(k)] : m_slots.back();
}

void BinauralBus::addPending(const float* left, const float* right, uint32_t count) {
    count = std::min(count, m_outCount);
    for (uint32_t i = 0; i < count; ++i) {
        m_outL[i] += left[i];
        m_outR[i] += right[i];
    }
}

void BinauralBus::finish(float* mix, float gain) {
    const uint32_t n = m_block;
    const float scale = 1.0f / float(2 * kPartition);
    for (uint32_t k = 0; k < m_slotsInUse; ++k) {
        Slot& s = m_slots[k];
        for (int ear = 0; ear < 2; ++ear) {
            float* out = (ear ? m_outR : m_outL).data() + m_outCount;
            if (s.m_hasSpectrum) {
                m_plan.inverse(s.m_spectrum.data() + size_t(ear) * kBins, m_time.data());
                // Only the second half is free of circular wrap-around. The inverse is
                // unnormalised, hence the scale, which the wet and dry sums skip because they are
                // already in time.
                for (uint32_t i = 0; i < kPartition; ++i)
                    out[i] = m_time[kPartition + i] * scale;
            } else {
                std::fill(out, out + kPartition, 0.0f);
            }
            if (s.m_hasWet) {
                const float* wet = s.m_wet.data() + size_t(ear) * kPartition;
                for (uint32_t i = 0; i < kPartition; ++i)
                    out[i] += wet[i];
            }
            if (s.m_hasDry)
                for (uint32_t i = 0; i < kPartition; ++i)
                    out[i] += s.m_dry[i];
        }
        m_outCount += kPartition;
    }
    for (uint32_t i = 0; i < n; ++i) {
        mix[2 * i] += m_outL[i] * gain;
        mix[2 * i + 1] += m_outR[i] * gain;
    }
    // Leaves kPartition less the phase of the next block. In the example with 128, 28 pending +
    // 256 new - 200 played = 84 = 128 - 300 % 128.
    m_outCount -= n;
    std::memmove(m_outL.data(), m_outL.data() + n, size_t(m_outCount) * sizeof(float));
    std::memmove(m_outR.data(), m_outR.data() + n, size_t(m_outCount) * sizeof(float));
}

} // namespace purlbeam::phonon
