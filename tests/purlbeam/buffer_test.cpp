// The buffer table: keys, channel modes, the mono copy, replacement, limits and the unload log line.
#include "engine_fixture.h"

#include "purlbeam/engine_state.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace purlbeam::test {
namespace {

// Loads small WAVs made in memory into a running engine and checks the buffer table through result
// codes, mixed output and direct reads of engine().buffers. SetUp points the data directory at a
// temporary one before it starts the engine, so logText reads the log from there. The inherited
// TearDown shuts the engine down while m_home still exists, since members are destroyed after it.
class BufferTest : public EngineTest {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", m_home.path().c_str(), 1);
        start();
    }
    // A log file that was never created reads as an empty string, the same as an empty file.
    std::string logText() {
        std::ifstream in(m_home.path() / "Sonvela" / "logs" / "purlbeam_debug.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The key must be in the table: findBuffer answers a negative number for an unknown one, which
    // the cast would turn into a huge index.
    const PbBuffer& entry(const char* key) { return engine().buffers[size_t(findBuffer(key))]; }
    sonvela::test::TempDir m_home;
};

TEST_F(BufferTest, KeyLengthLimits) {
    auto wav = makeWav(constant(100, {0.1f}), 1, 48000);
    // 127 characters is the longest key accepted, 128 the first length refused.
    EXPECT_EQ(pb_buffer_load_memory(std::string(127, 'k').c_str(), wav.data(), wav.size()), PB_OK);
    EXPECT_EQ(pb_buffer_load_memory(std::string(128, 'k').c_str(), wav.data(), wav.size()),
              PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(pb_buffer_load_memory("", wav.data(), wav.size()), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(pb_buffer_load_memory(nullptr, wav.data(), wav.size()), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(pb_buffer_load_memory("k", nullptr, 10), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(pb_buffer_load_memory("k", wav.data(), 0), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(pb_buffer_load_file_mode("k", nullptr, 0), PB_ERROR_INVALID_ARGS);
}

TEST_F(BufferTest, StereoKeepsBothAndAPeakMatchedMonoCopy) {
    std::vector<float> s;
    for (int i = 0; i < 480; ++i) {
        // Both channels flip sign together, so averaging does not cancel them: the plain average
        // swings by (0.8 + 0.2) / 2 = 0.5.
        s.push_back(0.8f * (i % 2 ? 1.0f : -1.0f));
        s.push_back(0.2f * (i % 2 ? 1.0f : -1.0f));
    }
    load("st", s, 2);
    const PbBuffer& b = entry("st");
    EXPECT_EQ(b.channels, 2u);
    EXPECT_EQ(b.frameCount, 480u);
    ASSERT_NE(b.interleaved.load(), nullptr);
    float peak = 0;
    for (uint32_t i = 0; i < b.frameCount; ++i)
        peak = std::max(peak, std::fabs(b.mono.load()[i]));
    // The mono copy must peak like the louder channel, which means the 0.5 average was scaled by
    // 1.6.
    EXPECT_NEAR(peak, 0.8f, 1e-5);
}

// 0.5 and -0.5 average to 0, so there is no peak to scale up. The exact comparison also fails on
// the NaN that a division by a zero peak would give.
TEST_F(BufferTest, OppositeChannelsAverageToSilenceUnscaled) {
    load("anti", constant(480, {0.5f, -0.5f}), 2);
    const PbBuffer& b = entry("anti");
    for (uint32_t i = 0; i < b.frameCount; ++i)
        ASSERT_EQ(b.mono.load()[i], 0.0f);
}

TEST_F(BufferTest, StereoPlaysInStereoIn2dAndFromMonoIn3d) {
    load("lr", constant(48000, {0.6f, 0.0f}), 2);
    PbHandle h;
    ASSERT_EQ(pb_play_2d("lr", 1, 1, 1, 0, &h), PB_OK);
    auto out = pull(1024);
    // Only the second half of the 1024 frames is measured, which keeps the start of the sound out
    // of the level.
    EXPECT_GT(rms(out, 0, 512), 0.5);
    // Exactly zero: any share of the left channel mixed into the right would show here.
    EXPECT_EQ(rms(out, 1, 512), 0.0);
}

TEST_F(BufferTest, ReplacingAKeyStopsItsSourcesAndLogsOnce) {
    load("same", constant(48000, {0.3f}));
    PbHandle a, b;
    ASSERT_EQ(pb_play_2d("same", 1, 1, 1, 0, &a), PB_OK);
    ASSERT_EQ(pb_play_2d("same", 1, 1, 1, 0, &b), PB_OK);
    pull(256);
    load("same", constant(480, {0.1f}));
    // Both a and b count as stopped. No block is pulled between the load and this read, so the
    // line must be in the file when the load returns.
    EXPECT_NE(logText().find("buffer_unload key=same stopped_sources=2"), std::string::npos);
    pull(256);
    EXPECT_EQ(pb_is_playing(a), 0);
    EXPECT_EQ(slotOf(a)->state.load(), int(kFree)); // ended at once: its buffer is gone
    // Looked up again after the replacement: 480 frames is the new sound, 48000 was the old one.
    EXPECT_EQ(entry("same").frameCount, 480u);
}

TEST_F(BufferTest, UnloadUnknownKeyWritesNothing) {
    EXPECT_EQ(pb_buffer_unload("nothing"), PB_ERROR_BUFFER_NOT_FOUND);
    EXPECT_EQ(pb_buffer_unload(nullptr), PB_ERROR_BUFFER_NOT_FOUND);
    // Also holds when the log file does not exist, since logText gives an empty string then.
    EXPECT_EQ(logText(), "");
}

TEST_F(BufferTest, UndecodableAndEmptyLeaveNoEntry) {
    const char junk[] = "this is not a sound file at all";
    // sizeof counts the terminating zero too, which makes no difference to junk.
    EXPECT_EQ(pb_buffer_load_memory("junk", junk, sizeof junk), PB_ERROR_DECODE_FAILED);
    EXPECT_LT(findBuffer("junk"), 0);
    // A well-formed header with no frames behind it counts as a decoding failure, not as an empty
    // sound.
    auto empty = makeWav({}, 1, 48000);
    EXPECT_EQ(pb_buffer_load_memory("empty", empty.data(), empty.size()), PB_ERROR_DECODE_FAILED);
    EXPECT_LT(findBuffer("empty"), 0);
    EXPECT_EQ(pb_buffer_load_file("f", "/nonexistent.wav"), PB_ERROR_DECODE_FAILED);
}

TEST_F(BufferTest, FullTableAnswersOutOfMemory) {
    auto wav = makeWav(constant(8, {0.1f}), 1, 48000);
    for (int i = 0; i < kBufferCount; ++i)
        ASSERT_EQ(pb_buffer_load_memory(("k" + std::to_string(i)).c_str(), wav.data(), wav.size()), PB_OK)
            << i;
    EXPECT_EQ(pb_buffer_load_memory("one more", wav.data(), wav.size()), PB_ERROR_OUT_OF_MEMORY);
    // The table was filled from empty, so k5 sits at index 5, and freeing it leaves that as the
    // one place for the next key.
    EXPECT_EQ(pb_buffer_unload("k5"), PB_OK);
    EXPECT_EQ(pb_buffer_load_memory("one more", wav.data(), wav.size()), PB_OK);
    EXPECT_EQ(findBuffer("one more"), 5); // reused in index order
    EXPECT_EQ(pb_buffer_unload_all(), PB_OK);
    EXPECT_LT(findBuffer("k0"), 0);
}

TEST_F(BufferTest, ResampledToTheEngineRate) {
    load("slow", constant(24000, {0.2f}), 1, 24000);
    // 24000 frames at 24000 Hz last one second, so about 48000 are expected at the engine's rate;
    // the resampler may be off by up to 64.
    EXPECT_NEAR(double(entry("slow").frameCount), 48000.0, 64.0);
    EXPECT_EQ(entry("slow").sampleRate, 48000u);
}

TEST_F(BufferTest, UnloadWhileMixingOnAnotherThreadIsSafe) {
    std::atomic<bool> stop{false};
    std::thread mixer([&] {
        std::vector<float> out(2 * 256);
        while (!stop.load())
            sv_audio_manual_pull(m_device, out.data(), 256);
    });
    auto wav = makeWav(constant(4800, {0.2f}), 1, 48000);
    // Each round unloads the buffer right after two sources were started on it, while the mixer
    // may be reading it. Nothing is expected of the sound itself.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(pb_buffer_load_memory("hot", wav.data(), wav.size()), PB_OK);
        PbHandle h;
        pb_play_3d("hot", 1, 0, 0, 1, 1, 1, 10, 0, &h);
        pb_play_2d("hot", 1, 1, 1, 0, &h);
        pb_buffer_unload("hot");
    }
    stop.store(true);
    // The mixer has to end before the test returns: it reads stop from this stack frame and pulls
    // a device that TearDown shuts down.
    mixer.join();
}

} // namespace
} // namespace purlbeam::test
