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
#include <regex>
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
    void TearDown() override { EXPECT_TRUE(micClosed()); }

    /// Whether every microphone has closed; they close on their owners' threads, after a stop.
    static bool micClosed() {
        return eventually([] { return sv_audio_manual_last_device(SV_AUDIO_CAPTURE) == nullptr; });
    }

    /// The microphone once it has opened and started, on its owner's thread; null if it never does.
    static SvAudioDevice* openMic() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            SvAudioDevice* mic = sv_audio_manual_last_device(SV_AUDIO_CAPTURE);
            if (sv_audio_manual_running(mic) || std::chrono::steady_clock::now() > deadline)
                return sv_audio_manual_running(mic) ? mic : nullptr;
            std::this_thread::sleep_for(1ms);
        }
    }
    /// Waits until `done` holds, or ten seconds have gone; whether it holds.
    template <typename Pred> static bool eventually(Pred done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return done();
    }

    /// Hands `seconds` of a sine (peak `level`) to the open microphone in 10 ms blocks.
    void speak(double seconds, float level = 0.5f, int channels = 1) {
        SvAudioDevice* mic = openMic();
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

TEST_F(RecorderTest, AStopBeforeAnyAudioStillCompletesTheFile) {
    for (bool voice : {true, false}) {
        const auto path = dir.path() / (voice ? "quiet-mono.opus" : "quiet-stereo.opus");
        Recorder recorder;
        ASSERT_TRUE(recorder.start(path, {.device = "", .voice = voice, .gain = 1.0f}));
        recorder.stop();
        EXPECT_EQ(recorder.status().state, Recorder::Stopped) << voice;
        EXPECT_EQ(recorder.status().seconds, 0.0) << voice;
        EXPECT_GE(opusLength(path), 0) << "a readable file";
    }
}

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
    ASSERT_NE(openMic(), nullptr);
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

TEST_F(RecorderTest, AnOverflowDropsWholeFramesAndKeepsTheChannels) {
    // Sound on the left only; one block far larger than the ring overflows it at once.
    const auto leftOnly = [](size_t frames, int64_t& t) {
        std::vector<float> block(frames * 2, 0.0f);
        for (size_t f = 0; f < frames; ++f, ++t)
            block[f * 2] = 0.5f * float(std::sin(2 * std::numbers::pi * 440 * double(t) / 48000.0));
        return block;
    };
    const auto path = dir.path() / "overflow.opus";
    test::LogCapture log;
    Recorder recorder;
    ASSERT_TRUE(recorder.start(path, {.device = "", .voice = false, .gain = 1.0f}));
    SvAudioDevice* mic = openMic();
    ASSERT_NE(mic, nullptr);
    int64_t t = 0;
    auto flood = leftOnly(48000 * 8, t);
    ASSERT_EQ(sv_audio_manual_push(mic, flood.data(), 48000 * 8), SV_AUDIO_OK);
    // Once the writer has made some room, and while the flood is still in the ring, more follows.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (recorder.status().seconds < 1.0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    for (int b = 0; b < 50; ++b) {
        auto block = leftOnly(480, t);
        ASSERT_EQ(sv_audio_manual_push(mic, block.data(), 480), SV_AUDIO_OK);
    }
    recorder.stop();
    EXPECT_TRUE(log.contains("recorder: the ring overflowed; some audio was dropped"));

    int err = 0;
    OggOpusFile* file = op_open_file(path.c_str(), &err);
    ASSERT_NE(file, nullptr);
    std::vector<float> pcm;
    float buffer[5760 * 2];
    int got = 0;
    while ((got = op_read_float_stereo(file, buffer, 5760 * 2)) > 0)
        pcm.insert(pcm.end(), buffer, buffer + size_t(got) * 2);
    op_free(file);
    ASSERT_GT(pcm.size(), 48000u * 5 * 2); // the flood's first seconds and what followed
    double left = 0, right = 0;
    for (size_t i = pcm.size() - 48000 * 2 / 4; i + 1 < pcm.size(); i += 2) { // the last quarter second
        left += double(pcm[i]) * pcm[i];
        right += double(pcm[i + 1]) * pcm[i + 1];
    }
    EXPECT_GT(left, 100 * right) << "left " << left << ", right " << right;
}

TEST_F(RecorderTest, StartingAgainFinishesTheFirstFile) {
    Recorder recorder;
    ASSERT_TRUE(recorder.start(dir.path() / "one.opus", {}));
    speak(0.5);
    // The second microphone waits to open until the first has closed, so what is spoken next can
    // only go to the second take.
    sv_audio_manual_hold_opens(1);
    ASSERT_TRUE(recorder.start(dir.path() / "two.opus", {}));
    EXPECT_TRUE(micClosed());
    EXPECT_TRUE(eventually([] { return sv_audio_manual_held_opens() == 1; }));
    sv_audio_manual_hold_opens(0);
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
    ASSERT_TRUE(micClosed());

    ASSERT_TRUE(recorder.startMonitor({.device = "", .voice = true, .gain = -1.0f}));
    speak(0.05);
    EXPECT_EQ(recorder.status().level, 0.0f);
}

TEST_F(RecorderTest, FailuresLeaveNoFileAndASentence) {
    Recorder recorder;
    sv_audio_manual_fail_opens(1);
    // The microphone opens on a thread of its own, so its failure comes after the start returns.
    EXPECT_TRUE(recorder.start(dir.path() / "mic.opus", {}));
    EXPECT_TRUE(eventually([&] { return recorder.status().state == Recorder::Failed; }));
    recorder.stop();
    EXPECT_EQ(recorder.status().state, Recorder::Failed);
    EXPECT_FALSE(recorder.status().saved);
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

TEST_F(RecorderTest, ALostMicrophoneFailsTheRecordingAndKeepsWhatCameBefore) {
    for (bool monitor : {false, true}) {
        SCOPED_TRACE(monitor ? "monitor" : "recording");
        const auto path = dir.path() / "unplugged.opus";
        Recorder recorder;
        ASSERT_TRUE(monitor ? recorder.startMonitor({}) : recorder.start(path, {}));
        speak(0.2);
        sv_audio_manual_signal_lost(sv_audio_manual_last_device(SV_AUDIO_CAPTURE));
        EXPECT_EQ(recorder.status().state, Recorder::Failed);
        EXPECT_EQ(recorder.status().error, "The microphone was disconnected");
        // Nothing more is taken in, and stopping keeps the failure rather than calling it Stopped.
        speak(0.2);
        recorder.resume();
        recorder.stop();
        EXPECT_EQ(recorder.status().state, Recorder::Failed);
        EXPECT_EQ(recorder.status().error, "The microphone was disconnected");
        EXPECT_NEAR(recorder.status().seconds, monitor ? 0.0 : 0.2, 1e-9)
            << "only the audio from before the loss";
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "unplugged.opus.part"));
        // The take up to the loss is a complete file under its own name; a monitor writes none.
        EXPECT_EQ(recorder.status().saved, !monitor);
        EXPECT_EQ(opusLength(path), monitor ? -1 : 9600);
        std::filesystem::remove(path);
        EXPECT_TRUE(micClosed());
    }
}

TEST_F(RecorderTest, AFailedWriteStillLeavesNoHalfFile) {
    // A take whose file cannot be completed is not passed off as saved, lost microphone or not.
    const auto path = dir.path() / "gone.opus";
    Recorder recorder;
    ASSERT_TRUE(recorder.start(path, {}));
    speak(0.1);
    std::filesystem::remove(dir.path() / "gone.opus.part"); // the rename at the end cannot succeed
    sv_audio_manual_signal_lost(sv_audio_manual_last_device(SV_AUDIO_CAPTURE));
    recorder.stop();
    EXPECT_EQ(recorder.status().state, Recorder::Failed);
    EXPECT_FALSE(recorder.status().saved);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A take is kept from its first moment: what a kill leaves mid-take (the file as the disk holds
// it, never finished) reads as far as the recording reached, less a fraction of a second.
TEST_F(RecorderTest, ATakeCutOffMidRecordingReadsAsFarAsItReached) {
    const auto path = dir.path() / "take.opus";
    Recorder recorder;
    ASSERT_TRUE(recorder.start(path, {}));
    EXPECT_GT(std::filesystem::file_size(dir.path() / "take.opus.part"), 0u) << "the header is there at once";
    speak(3.0);
    const auto copy = dir.path() / "cut-off.opus";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int64_t length = -1;
    while (std::chrono::steady_clock::now() < deadline) {
        std::filesystem::copy_file(dir.path() / "take.opus.part", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        length = opusLength(copy);
        if (length >= 48000 * 5 / 2)
            break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GE(length, 48000 * 5 / 2) << "at most half a second held back";
    EXPECT_LE(length, 48000 * 3);
    recorder.stop();
}

TEST(RecorderPaths, TemporaryPathsAreNamedByTheSystemTimeInThePrivateFolder) {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    const auto ticksNow = [] {
        return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    const int64_t before = ticksNow();
    auto path = Recorder::temporaryPath("sonvela-recording");
    auto next = Recorder::temporaryPath("sonvela-recording");
    const int64_t after = ticksNow();
    ASSERT_TRUE(path) << path.error().message;
    ASSERT_TRUE(next);

    const std::regex form("sonvela-recording-([0-9]+)\\.opus");
    std::smatch match;
    const std::string name = path.value().filename().string();
    ASSERT_TRUE(std::regex_match(name, match, form)) << name;
    const int64_t ticks = std::stoll(match[1]);
    EXPECT_GE(ticks, before);
    EXPECT_LE(ticks, after + 1);
    EXPECT_NE(next.value(), path.value()); // even within one tick

    const auto perms = std::filesystem::status(path.value().parent_path()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

} // namespace
} // namespace sonvela::audio
