// The conversion of received frames for a stage voice: rates, channel counts, refused shapes, and
// that cutting a stream into frames changes nothing of what comes out.

#include "hangout/rtc/frame_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace sonvela::hangout {
namespace {

// Feeds synthetic 16-bit frames to FrameConverter and checks the float samples, frame count and
// channel count it reports at a 48 kHz output. rampFrame builds nearly all of the input: a rising
// ramp whose slope makes a lost, repeated or shifted sample visible as a wrong value. A converter
// carries its position and last frame from one convert call to the next, so each case starts with
// a fresh one, and the tests on refusal, reset and seams make several calls on the same object to
// observe that carried state.
rtc::AudioFrame rampFrame(int rate, int channels, int perChannel, int16_t start = 0, int16_t step = 1) {
    std::vector<int16_t> samples(static_cast<std::size_t>(channels) * perChannel);
    // Samples are interleaved, and each channel sits 1000 above the one before: with start 500 and
    // step 1, frame 2 of channel 1 holds 500 + 2 + 1000 = 1502.
    for (int i = 0; i < perChannel; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<int16_t>(start + step * i + 1000 * c);
    return rtc::AudioFrame(std::move(samples), rate, channels, perChannel);
}

struct ShapeCase {
    const char* name;
    int rate;
    int channels;
    int perChannel;
    int calls;
    std::size_t outChannels;
    std::size_t minFrames; // over all calls
    std::size_t maxFrames;
};

TEST(FrameConverter, OutputShapeFollowsRateAndChannels) {
    // The ranges allow for a last input step still held back for its successor: at 16 kHz, 100
    // calls of 160 samples make 16000 inputs, or 48000 outputs, less at most the three that one
    // input step spans.
    const ShapeCase cases[] = {
        {"48 kHz stereo passes through", 48000, 2, 480, 10, 2, 4800, 4800},
        {"16 kHz mono gives three frames per input frame", 16000, 1, 160, 100, 1, 47997, 48000},
        {"96 kHz mono gives about half", 96000, 1, 960, 10, 1, 4799, 4800},
        {"six channels keep the first two", 48000, 6, 480, 2, 2, 960, 960},
        {"no samples give nothing", 48000, 1, 0, 3, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameConverter converter;
        std::size_t total = 0;
        for (int i = 0; i < c.calls; ++i) {
            const auto& out = converter.convert(rampFrame(c.rate, c.channels, c.perChannel));
            EXPECT_EQ(out.size(), converter.frames * converter.channels);
            total += converter.frames;
        }
        EXPECT_EQ(converter.channels, c.outChannels);
        EXPECT_GE(total, c.minFrames);
        EXPECT_LE(total, c.maxFrames);
    }
}

TEST(FrameConverter, ScalesSamplesAndKeepsTheFirstTwoChannels) {
    FrameConverter converter;
    // Two frames of six channels. The 7s and 9s are filler that would surface in the output if the
    // converter stepped through the samples with the wrong channel count.
    std::vector<int16_t> six = {-32768, 16384, 7, 7, 7, 7, 32767, -16384, 9, 9, 9, 9};
    const auto& out = converter.convert(rtc::AudioFrame(six, 48000, 6, 2));
    ASSERT_EQ(converter.frames, 2u);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    // Full positive scale stays just under 1, which pins the divisor to 32768 rather than 32767.
    EXPECT_FLOAT_EQ(out[2], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(out[3], -0.5f);
}

TEST(FrameConverter, RefusesFramesWhoseShapeDoesNotHold) {
    struct Bad {
        const char* name;
        rtc::AudioFrame frame;
    };
    const Bad cases[] = {
        {"zero channels", rtc::AudioFrame(std::vector<int16_t>(480), 48000, 0, 480)},
        {"fewer samples than claimed", rtc::AudioFrame(std::vector<int16_t>(100), 48000, 2, 480)},
        {"negative length", rtc::AudioFrame(std::vector<int16_t>(4), 48000, 1, -4)},
        {"no rate", rtc::AudioFrame(std::vector<int16_t>(480), 0, 1, 480)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameConverter converter;
        // A good frame goes first, so the refusal meets a converter already in use.
        converter.convert(rampFrame(16000, 1, 160));
        const double position = converter.position;
        const auto& out = converter.convert(c.frame);
        EXPECT_EQ(converter.frames, 0u);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(converter.position, position) << "a refused frame leaves the carried state alone";
    }
}

TEST(FrameConverter, AChannelChangeResetsTheCarriedState) {
    FrameConverter converter;
    // Samples run from 500 to 660, none of them zero, so the two assertions below can prove there
    // is state to clear.
    converter.convert(rampFrame(16000, 1, 161, 500));
    ASSERT_NE(converter.position, 0.0);
    ASSERT_NE(converter.lastFrame[0], 0.0f);
    // A stereo frame without samples changes the channel count but adds no sound, leaving the
    // reset values themselves to be read.
    converter.convert(rampFrame(16000, 2, 0));
    EXPECT_EQ(converter.channels, 2u);
    EXPECT_EQ(converter.position, 0.0);
    EXPECT_EQ(converter.lastFrame[0], 0.0f);
    EXPECT_EQ(converter.lastFrame[1], 0.0f);
}

// A ramp cut into frames of uneven sizes must come out as the same ramp, sample for sample, as
// the one long frame: no jump, no repeated or lost sample at a boundary.
TEST(FrameConverter, FrameBoundariesAreSeamless) {
    // These rates cover upsampling by a whole ratio (16000), by fractional ones (22050, 44100),
    // and downsampling (96000).
    for (int rate : {16000, 22050, 44100, 96000}) {
        SCOPED_TRACE(rate);
        const int total = 4000;
        FrameConverter whole;
        const auto& all = whole.convert(rampFrame(rate, 1, total, -8000, 4));
        const std::vector<float> expected(all.begin(), all.end());

        FrameConverter cut;
        std::vector<float> pieces;
        const int sizes[] = {1, 7, 160, 333, 2, 480};
        int offset = 0;
        for (int k = 0; offset < total; ++k) {
            // The sizes sum to 983, so four rounds cover 3932 samples; 1 and 7 follow, and the
            // next 160 is trimmed to the 60 left.
            const int size = std::min(sizes[k % 6], total - offset);
            // Each piece starts where the long ramp stands at that offset: at offset 8, -8000 + 32
            // = -7968.
            const auto& out =
                cut.convert(rampFrame(rate, 1, size, static_cast<int16_t>(-8000 + 4 * offset), 4));
            pieces.insert(pieces.end(), out.begin(), out.end());
            offset += size;
        }
        // The single frame stops one step short of its end; the cut stream may have reached it.
        ASSERT_GE(pieces.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(pieces[i], expected[i], 1e-5) << "at output frame " << i;
        // At 96 kHz one output step spans two inputs, a rise of 8/32768, so 9 leaves room for
        // rounding while a skipped input sample, making 12, fails. This loop also covers the
        // frames beyond the expected ones.
        for (std::size_t i = 1; i < pieces.size(); ++i)
            ASSERT_LT(std::abs(pieces[i] - pieces[i - 1]), 9.0f / 32768.0f) << "jump at " << i;
    }
}

} // namespace
} // namespace sonvela::hangout
