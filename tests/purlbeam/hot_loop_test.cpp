// The mixer's hot loops against plain references: the partitioned convolution against convolution
// sample by sample (through silences, which it skips), and a pushed voice's reader, drifting across its
// ring's end and through pauses it passes over, against the interpolation computed in double precision
// from the filter table.
#include "purlbeam/phonon/convolver.h"
#include "purlbeam/stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace purlbeam::test {
namespace {

using phonon::FftPlan;
using phonon::InputLine;
using phonon::kPartition;
using phonon::makeSpectrum;

TEST(HotLoop, PartitionedConvolutionIsConvolution) {
    struct Case {
        const char* name;
        uint32_t taps;
        uint32_t partitions;           ///< of the input line
        uint32_t silentFrom, silentTo; ///< blocks of digital silence in the input
    };
    const Case cases[] = {
        {"one partition", 200, 1, 0, 0},
        {"three partitions", 700, 3, 0, 0},
        {"a filter longer than the line", 700, 2, 0, 0},
        // The filter still rings for two blocks into the silence, and sound comes back after it.
        {"silence after sound", 700, 3, 2, 7},
        {"silence from the start", 200, 1, 0, 5},
    };
    const FftPlan plan;
    ASSERT_TRUE(plan.ok());
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const auto& c : cases) {
        std::vector<float> ir(c.taps);
        for (auto& tap : ir)
            tap = value(random) * 0.1f;
        const auto spectrum = makeSpectrum(plan, ir.data(), c.taps);
        const uint32_t used = std::min<uint32_t>(c.partitions, spectrum.partitions) * kPartition;
        InputLine line(plan, c.partitions);
        std::vector<float> input(8 * kPartition);
        for (uint32_t n = 0; n < input.size(); ++n)
            input[n] = n / kPartition >= c.silentFrom && n / kPartition < c.silentTo ? 0.0f : value(random);
        std::vector<float> out(kPartition);
        double worst = 0;
        for (uint32_t block = 0; block < 8; ++block) {
            line.push(input.data() + block * kPartition);
            line.convolve(spectrum, out.data());
            for (uint32_t i = 0; i < kPartition; ++i) {
                const uint32_t n = block * kPartition + i;
                double expected = 0;
                for (uint32_t k = 0; k < std::min(c.taps, used) && k <= n; ++k)
                    expected += double(ir[k]) * input[n - k];
                worst = std::max(worst, std::fabs(expected - out[i]));
            }
        }
        EXPECT_LT(worst, 2e-5) << c.name;
    }
}

TEST(HotLoop, AVoiceReadsTheInterpolationOfItsFeedAcrossTheRingsEnd) {
    struct Case {
        const char* name;
        float rate;
        bool pauses; ///< the feed falls to digital silence for 0.3 s of every 0.7 s
    };
    for (const auto& c :
         {Case{"faster", 1.0004f, false}, Case{"slower", 0.9996f, false}, Case{"even", 1.0f, false},
          Case{"faster, with pauses", 1.0004f, true}, Case{"slower, with pauses", 0.9996f, true}}) {
        auto ring = voiceRingCreate(48000, 1, 150, 60);
        ASSERT_TRUE(ring);
        ring->driftFollowing = 0;
        ring->rate.store(c.rate);
        std::atomic<float> integral{0};
        std::atomic<uint32_t> epoch{0};
        // Five seconds of a tone with noise, pushed 10 ms ahead of the reads: the ring (2^17 frames)
        // wraps at 2.7 s.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        std::vector<float> feed(48000 * 6);
        for (size_t i = 0; i < feed.size(); ++i)
            feed[i] =
                c.pauses && i % 33600 >= 19200 ? 0.0f : 0.5f * std::sin(0.05f * float(i)) + noise(random);
        size_t pushed = 0;
        const auto push = [&](size_t frames) {
            voiceRingPush(*ring, feed.data() + pushed, uint32_t(frames), 0);
            pushed += frames;
        };
        push(2880 + 480);
        std::vector<float> out(480);
        // The reference reader: position and fraction as the ring keeps them.
        uint64_t position = 0;
        double fraction = 0;
        double worst = 0;
        for (int block = 0; block < 500; ++block) {
            push(480);
            voiceRingRead(*ring, out.data(), 480, 0, integral, epoch);
            for (uint32_t i = 0; i < 480; ++i) {
                float taps[32];
                voiceTaps(fraction, taps);
                double expected = 0;
                for (int j = 0; j < 32; ++j)
                    expected += double(taps[j]) * feed[position + uint64_t(j)];
                if (block > 0) // past the fade-in
                    worst = std::max(worst, std::fabs(expected - out[i]));
                const double step = double(c.rate) + fraction;
                position += uint64_t(step);
                fraction = step - double(uint64_t(step));
            }
        }
        EXPECT_EQ(ring->underruns.load(), 0) << c.name;
        EXPECT_LT(worst, 1e-5) << c.name;
    }
}

} // namespace
} // namespace purlbeam::test
