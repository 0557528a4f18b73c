/*
 * Runs the engine on a manual device, where a block is mixed when a test pulls it, so tests decide
 * when audio advances. Samples from constant or sine go through makeWav and load into the buffer
 * table, and what pull returns as interleaved stereo can be measured with rms. A test calls start,
 * or pb_init itself, before it loads or plays; TearDown shuts down whatever is still running.
 */
#pragma once
// A running engine on the manual-pull device, and small sound files made in memory.

#include "platform/audio/audio_device.h"
#include "purlbeam/purlbeam.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace purlbeam::test {

/// Asks `done` every millisecond until it holds or `limit` passes: for what another thread does,
/// which a loaded machine may run late.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is asked before the clock, so it is tried at least once, and one that came
    // true during the last sleep still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// A 32-bit float WAV file of interleaved samples.
inline std::vector<uint8_t> makeWav(const std::vector<float>& samples, uint32_t channels, uint32_t rate) {
    std::vector<uint8_t> out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(t[i]));
    };
    // Counts the values of all channels, not frames.
    const uint32_t dataBytes = uint32_t(samples.size() * 4);
    tag("RIFF");
    // The size covers all that follows this field: 4 bytes of WAVE, 24 of the format chunk and 8
    // of the data header make 36. A hundred mono samples give 436.
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(3); // IEEE float
    put16(uint16_t(channels));
    put32(rate);
    put32(rate * channels * 4);
    put16(uint16_t(channels * 4));
    put16(32);
    tag("data");
    put32(dataBytes);
    const size_t at = out.size();
    out.resize(at + dataBytes);
    std::memcpy(out.data() + at, samples.data(), dataBytes);
    return out;
}

/// n frames of one constant value per channel.
inline std::vector<float> constant(uint32_t frames, std::vector<float> perChannel) {
    std::vector<float> s;
    // The length of perChannel sets the channel count: constant(480, {0.5f, -0.5f}) yields 960
    // values, to be loaded as 2 channels.
    for (uint32_t f = 0; f < frames; ++f)
        s.insert(s.end(), perChannel.begin(), perChannel.end());
    return s;
}

/// A sine of `frames` frames (mono).
inline std::vector<float> sine(uint32_t frames, float freq, uint32_t rate, float amp = 0.5f) {
    std::vector<float> s(frames);
    for (uint32_t i = 0; i < frames; ++i)
        s[i] = amp * std::sin(2.0f * 3.14159265f * freq * float(i) / float(rate));
    return s;
}

class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }

    // A failed ASSERT in here returns from start only; the calling test goes on.
    void start(uint32_t rate = 48000, uint32_t frameSize = 256, uint32_t slots = 64) {
        // Fields not set below stay zero, deviceLater among them, so the device is already open
        // when pb_init returns and can be fetched.
        PbConfig c{};
        c.sampleRate = rate;
        c.frameSize = frameSize;
        c.maxSources = slots;
        ASSERT_EQ(pb_init(&c), PB_OK);
        m_device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        // Tests may have shut down themselves or never started. An engine left running would make
        // the next pb_init fail.
        if (pb_is_initialized())
            pb_shutdown();
    }
    /// Pulls exactly n frames of interleaved stereo.
    std::vector<float> pull(uint32_t n) {
        std::vector<float> out(size_t(n) * 2);
        // The whole request goes out in one call, even when n is larger than the engine's period.
        EXPECT_EQ(sv_audio_manual_pull(m_device, out.data(), n), SV_AUDIO_OK);
        return out;
    }
    void load(const char* key, const std::vector<float>& samples, uint32_t channels = 1,
              uint32_t rate = 48000) {
        auto wav = makeWav(samples, channels, rate);
        ASSERT_EQ(pb_buffer_load_memory(key, wav.data(), wav.size()), PB_OK) << key;
    }
    // Not owned, and set only by start: a test that selects another output must fetch the pointer
    // again.
    SvAudioDevice* m_device = nullptr;
};

// `from` counts frames, not samples: on 1024 frames, channel 1 from 512 starts at index 1025 and
// averages 512 values. An empty range gives 0, which looks like silence.
inline double rms(const std::vector<float>& block, int channel, size_t from = 0) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from * 2 + size_t(channel); i < block.size(); i += 2, ++n)
        sum += double(block[i]) * block[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

} // namespace purlbeam::test
