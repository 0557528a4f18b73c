#include "audio/recorder.h"

#include "platform/audio/audio_device.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <opusfile.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

namespace sonvela::audio {
namespace {

using namespace std::chrono_literals;

class RecorderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }
    void SetUp() override {
        const char* mics[] = {"Built-in", "USB mic"};
        sv_audio_manual_set_devices(SV_AUDIO_CAPTURE, mics, 2);
    }

    /// Hands `seconds` of a sine (peak `level`) to the open microphone in 10 ms blocks.
    void speak(double seconds, float level = 0.5f, int channels = 1) {
        SvAudioDevice* mic = sv_audio_manual_last_device(SV_AUDIO_CAPTURE);
        ASSERT_NE(mic, nullptr);
        std::vector<float> block(480 * size_t(channels));
        for (int b = 0; b < int(seconds * 100); ++b) {
            for (int f = 0; f < 480; ++f)
                for (int c = 0; c < channels; ++c)
                    block[size_t(f * channels + c)] =
                        level * float(std::sin(2 * std::numbers::pi * 440 * (m_t + f) / 48000.0));
            m_t += 480;
            ASSERT_EQ(sv_audio_manual_push(mic, block.data(), 480), SV_AUDIO_OK);
        }
    }

    /// Samples per channel in an Ogg Opus file as opusfile reads it, or -1.
    static int64_t opusLength(const std::filesystem::path& path, int* channels = nullptr) {
        int err = 0;
        OggOpusFile* f = op_open_file(path.c_str(), &err);
        if (!f)
            return -1;
        if (channels)
            *channels = op_channel_count(f, -1);
        const int64_t total = op_pcm_total(f, -1);
        op_free(f);
        return total;
    }

    test::TempDir dir;
    int64_t m_t = 0;
};

TEST_F(RecorderTest, WritesOggOpusOfTheSameLength) {
    const auto path = dir.path() / "take.opus";
    Recorder recorder;
    ASSERT_TRUE(recorder.start(path, {}));
    EXPECT_EQ(recorder.status().state, Recorder::Recording);
    speak(2.0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "take.opus.part"));
    EXPECT_FALSE(std::filesystem::exists(path)); // only a complete file carries the name
    recorder.stop();
    EXPECT_EQ(recorder.status().state, Recorder::Stopped);
    EXPECT_NEAR(recorder.status().seconds, 2.0, 1e-9);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "take.opus.part"));
    int channels = 0;
    EXPECT_EQ(opusLength(path, &channels), 96000);
    EXPECT_EQ(channels, 1);
    recorder.stop(); // a second stop does nothing
    EXPECT_EQ(recorder.status().state, Recorder::Stopped);
}

TEST_F(RecorderTest, StereoAndPausedStretchesLeftOut) {
    const auto path = dir.path() / "music.opus";
    Recorder recorder;
    ASSERT_TRUE(recorder.start(path, {.device = "USB mic", .voice = false, .gain = 1.0f}));
    EXPECT_STREQ(sv_audio_manual_device_name(sv_audio_manual_last_device(SV_AUDIO_CAPTURE)), "USB mic");
    speak(1.0, 0.5f, 2);
    recorder.pause();
    recorder.pause();
    EXPECT_EQ(recorder.status().state, Recorder::Paused);
    speak(1.0, 0.5f, 2);
    recorder.resume();
    speak(0.5, 0.5f, 2);
    recorder.stop();
    int channels = 0;
    EXPECT_EQ(opusLength(path, &channels), 72000);
    EXPECT_EQ(channels, 2);
}

TEST_F(RecorderTest, StartingAgainFinishesTheFirstFile) {
    Recorder recorder;
    ASSERT_TRUE(recorder.start(dir.path() / "one.opus", {}));
    speak(0.5);
    ASSERT_TRUE(recorder.start(dir.path() / "two.opus", {}));
    speak(0.25);
    recorder.stop();
    EXPECT_EQ(opusLength(dir.path() / "one.opus"), 24000);
    EXPECT_EQ(opusLength(dir.path() / "two.opus"), 12000);
}

TEST_F(RecorderTest, GainIsClampedAndMetered) {
    Recorder recorder;
    ASSERT_TRUE(recorder.startMonitor({.device = "", .voice = true, .gain = 3.0f}));
    speak(0.01, 0.25f);
    EXPECT_EQ(recorder.status().state, Recorder::Idle);
    EXPECT_NEAR(recorder.status().level, 0.5f, 0.01f);
    EXPECT_EQ(recorder.status().seconds, 0.0);
    std::vector<float> silence(480);
    sv_audio_manual_push(sv_audio_manual_last_device(SV_AUDIO_CAPTURE), silence.data(), 480);
    EXPECT_NEAR(recorder.status().level, 0.45f, 0.01f); // decays by 0.9 per block
    recorder.stop();
    EXPECT_EQ(recorder.status().state, Recorder::Stopped);

    ASSERT_TRUE(recorder.startMonitor({.device = "", .voice = true, .gain = -1.0f}));
    speak(0.05);
    EXPECT_EQ(recorder.status().level, 0.0f);
}

TEST_F(RecorderTest, FailuresLeaveNoFileAndASentence) {
    Recorder recorder;
    sv_audio_manual_fail_opens(1);
    EXPECT_FALSE(recorder.start(dir.path() / "mic.opus", {}));
    EXPECT_EQ(recorder.status().state, Recorder::Failed);
    EXPECT_EQ(recorder.status().error, "Couldn't open the microphone");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mic.opus.part"));
    recorder.pause();
    EXPECT_EQ(recorder.status().state, Recorder::Failed);

    EXPECT_FALSE(recorder.start(dir.path() / "no" / "such" / "folder.opus", {}));
    EXPECT_EQ(recorder.status().error, "Couldn't create the recording file");

    // Something already at the ".part" name is neither followed nor reused.
    std::ofstream(dir.path() / "planted.opus.part") << "x";
    EXPECT_FALSE(recorder.start(dir.path() / "planted.opus", {}));
    EXPECT_EQ(recorder.status().error, "Couldn't create the recording file");
}

TEST(RecorderPaths, TemporaryPathsLieInThePrivateFolder) {
    auto path = Recorder::temporaryPath("voxlet-");
    ASSERT_TRUE(path) << path.error().message;
    EXPECT_EQ(path.value().extension(), ".opus");
    EXPECT_TRUE(path.value().filename().string().starts_with("voxlet-"));
    const auto perms = std::filesystem::status(path.value().parent_path()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

} // namespace
} // namespace sonvela::audio
