/*
 * Plays generated sounds through ContentPlayer into the manual audio backend, where the test takes
 * the place of the sound card and pulls each block itself. The player and its output work on
 * threads of their own, so a test gives a command, polls the status or the device until a
 * deadline, and only then measures. What was pulled is judged by counting frames, which give the
 * playing time, and zero crossings, which give the pitch. The backend and its last device are
 * shared by the whole process, so one output must be gone before the next test looks for its own.
 */
#include "audio/content_player.h"

#include "opus_fixture.h"
#include "platform/audio/audio_device.h"
#include "support/temp_dir.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace sonvela::audio {
namespace {

using namespace std::chrono_literals;

/// What the output device received from the player until the stream finished.
struct Heard {
    uint64_t frames = 0;    ///< frames that carried sound (silence from underruns left out)
    uint64_t crossings = 0; ///< rising zero crossings of the left channel
    // Stays false when no output opened or the deadline passed first.
    bool finished = false;
};

class ContentPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }
    // Outputs open and close on their owners' threads: a test leaves none behind for the next.
    void TearDown() override { EXPECT_TRUE(outputClosed()); }

    template <typename Pred> static bool eventually(Pred done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        // Asks once more after the loop, so a condition that comes true right at the deadline
        // still counts. The predicate runs many times and must change nothing.
        return done();
    }
    static bool outputOpen() {
        return eventually([] { return sv_audio_manual_last_device(SV_AUDIO_PLAYBACK) != nullptr; });
    }
    static bool outputClosed() {
        return eventually([] { return sv_audio_manual_last_device(SV_AUDIO_PLAYBACK) == nullptr; });
    }

    // Samples the state once a millisecond, so it suits states that last; one that is entered and
    // left between two looks can be missed.
    static bool waitFor(const ContentPlayer& player, int state) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (player.status().state == state)
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // Acts as the sound card until the player reports Finished or 20 seconds pass. The device is
    // looked up once, so the output must not be reopened during the call.
    static Heard pullToEnd(const ContentPlayer& player) {
        Heard heard;
        // The output opens on a thread of its own, perhaps after the player says it plays.
        if (!outputOpen())
            return heard;
        SvAudioDevice* device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
        float buf[2 * 480];
        float last = 0;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (player.status().state == ContentPlayer::Finished) {
                heard.finished = true;
                break;
            }
            // A pull that fails adds nothing to the counts and goes back to the state check, so
            // the loop still ends by Finished or by the deadline.
            if (sv_audio_manual_pull(device, buf, 480) != SV_AUDIO_OK)
                continue;
            bool any = false;
            for (int f = 0; f < 480; ++f) {
                // Only a frame with both channels at exactly zero counts as silence. It leaves
                // last alone, so a gap between -0.1 and 0.1 still gives one crossing.
                if (buf[2 * f] == 0.0f && buf[2 * f + 1] == 0.0f)
                    continue;
                any = true;
                ++heard.frames;
                if (last < 0 && buf[2 * f] >= 0)
                    ++heard.crossings;
                last = buf[2 * f];
            }
            // A wholly silent block means the player had nothing ready; the short sleep gives its
            // threads time to catch up.
            if (!any)
                std::this_thread::sleep_for(100us);
        }
        return heard;
    }

    std::string sine(double seconds, double hz) {
        // The name is the same on each call, so a second sound replaces the first one within a
        // test.
        auto path = (dir.path() / "sine.opus").string();
        EXPECT_TRUE(test::writeSineOpus(path, seconds, hz));
        return path;
    }
    test::TempDir dir;
};

TEST_F(ContentPlayerTest, OpusPlaysToTheEndWithItsDuration) {
    ContentPlayer player;
    player.open(sine(2.0, 440));
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
    EXPECT_NEAR(player.status().duration, 2.0, 0.01);
    const Heard heard = pullToEnd(player);
    EXPECT_TRUE(heard.finished);
    // Two seconds at 48000 Hz are 96000 frames; the tolerance is 1920 frames, or 40 ms.
    EXPECT_NEAR(double(heard.frames), 96000.0, 96000 * 0.02);
    EXPECT_NEAR(player.status().position, 2.0, 0.02);
    // A tone crosses zero upwards once per cycle, so about 880 crossings over 2 seconds make 440
    // Hz.
    EXPECT_NEAR(double(heard.crossings) / 2.0, 440.0, 440 * 0.02);
}

// The output buffers the same time whatever the stream's rate: a 48 kHz take (the recorder's own)
// got a sixth of what an 8 kHz stream had, and dropped out under load.
TEST_F(ContentPlayerTest, TheOutputBuffersTheSameTimeAtEveryRate) {
    const auto wav = [&](uint32_t rate) {
        const auto path = (dir.path() / ("level-" + std::to_string(rate) + ".wav")).string();
        const auto bytes = test::levelWav(0.2f, rate * 2, rate);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const std::pair<std::string, std::string> streams[] = {
        {"a 48 kHz take", sine(1.0, 440)}, {"an 8 kHz file", wav(8000)}, {"a 44.1 kHz file", wav(44100)}};
    for (const auto& [what, path] : streams) {
        SCOPED_TRACE(what);
        ContentPlayer player;
        player.open(path);
        ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
        SvAudioDeviceFormat format{};
        ASSERT_TRUE(outputOpen());
        ASSERT_EQ(sv_audio_manual_last_format(SV_AUDIO_PLAYBACK, &format), 1);
        // The bounds are in time, not frames: at 48000 Hz they allow 2400 to 3360 frames, at 8000
        // Hz only 400 to 560.
        const double seconds = double(format.periodFrames) / double(format.sampleRate);
        EXPECT_GE(seconds, 0.05) << format.periodFrames << " frames at " << format.sampleRate << " Hz";
        EXPECT_LE(seconds, 0.07) << format.periodFrames << " frames at " << format.sampleRate << " Hz";
        player.stop();
        // Without this wait the next round could find the old device still open and read its
        // format as the new one's.
        ASSERT_TRUE(outputClosed());
    }
}

TEST_F(ContentPlayerTest, DoubleSpeedHalvesThePlayingTimeAndKeepsThePitch) {
    ContentPlayer player;
    player.setSpeed(2.0f);
    player.open(sine(2.0, 440));
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
    const Heard heard = pullToEnd(player);
    EXPECT_TRUE(heard.finished);
    EXPECT_NEAR(double(heard.frames), 48000.0, 48000 * 0.03);
    // Half the output time holds the same tone: crossings per output second stay at 440.
    EXPECT_NEAR(double(heard.crossings) / (double(heard.frames) / 48000.0), 440.0, 440 * 0.03);
    // The position counts time in the sound, not at the output: one second of output has covered
    // two seconds of it.
    EXPECT_NEAR(player.status().position, 2.0, 0.05);
}

TEST_F(ContentPlayerTest, PauseSeekAndRestartAfterTheEnd) {
    ContentPlayer player;
    player.open(sine(3.0, 440));
    // Comes right after open, without waiting for Playing, so a pause asked for while the stream
    // may still be opening has to hold.
    player.pause();
    ASSERT_TRUE(waitFor(player, ContentPlayer::Paused));
    player.seek(1.0);
    EXPECT_NEAR(player.status().position, 1.0, 1e-9);
    ASSERT_TRUE(waitFor(player, ContentPlayer::Paused)); // a paused stream stays paused after a seek
    player.seek(99.0);
    // A seek past the end is held 0.25 s before it: 3.0 - 0.25 = 2.75. That leaves 12000 frames to
    // hear after play.
    EXPECT_NEAR(player.status().position, 2.75, 1e-9);
    player.play();
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
    EXPECT_NEAR(double(pullToEnd(player).frames), 0.25 * 48000, 0.25 * 48000 * 0.05);
    player.play(); // from the start again
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
    EXPECT_LT(player.status().position, 0.5);
}

// An idle program keeps no output writing silence: a finished stream, and one paused past a short
// while, close their output, and play opens it again.
TEST_F(ContentPlayerTest, AnIdleOutputIsClosedAndOpensAgainOnPlay) {
    const auto output = [] { return sv_audio_manual_last_device(SV_AUDIO_PLAYBACK); };
    const auto waitUntil = [](auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return condition();
    };
    // The argument shortens how long a paused player keeps its output, so the test can wait for
    // the close.
    ContentPlayer player(300ms);
    player.open(sine(1.0, 440));
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
    EXPECT_TRUE(pullToEnd(player).finished);
    EXPECT_TRUE(waitUntil([&] { return output() == nullptr; })) << "a finished stream keeps no output";
    player.play();
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
    ASSERT_TRUE(waitUntil([&] { return output() != nullptr; }));
    EXPECT_NEAR(double(pullToEnd(player).frames), 48000.0, 48000 * 0.02) << "heard again from the start";

    player.open(sine(3.0, 440));
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
    ASSERT_TRUE(waitUntil([&] { return sv_audio_manual_running(output()) != 0; }));
    SvAudioDevice* first = output();
    float buf[2 * 480];
    // Pulls 24000 frames, half a second at 48000 Hz; the check for more than 0.3 s below leaves
    // room for blocks that came up silent.
    for (int i = 0; i < 50; ++i)
        sv_audio_manual_pull(first, buf, 480);
    player.pause();
    ASSERT_TRUE(waitFor(player, ContentPlayer::Paused));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(output(), first) << "a moment's pause keeps the output";
    EXPECT_TRUE(waitUntil([&] { return output() == nullptr; })) << "a longer one closes it";
    // Read after the output has closed, so it shows that the position outlives the device.
    const double at = player.status().position;
    EXPECT_GT(at, 0.3);
    EXPECT_EQ(player.status().state, ContentPlayer::Paused);
    player.play();
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
    ASSERT_TRUE(waitUntil([&] { return output() != nullptr; }));
    EXPECT_NEAR(player.status().position, at, 0.01) << "it goes on where it was";
    EXPECT_NEAR(double(pullToEnd(player).frames), (3.0 - at) * 48000, 48000 * 0.05);
}

TEST_F(ContentPlayerTest, FailuresShowInTheStatus) {
    ContentPlayer player;
    player.open((dir.path() / "missing.opus").string());
    ASSERT_TRUE(waitFor(player, ContentPlayer::Failed));
    EXPECT_FALSE(player.status().error.empty());

    player.open((dir.path() / "voice.xyz").string());
    ASSERT_TRUE(waitFor(player, ContentPlayer::Failed));

    // Makes just the next open of a device fail. The sound itself is good, so the error can come
    // only from the output.
    sv_audio_manual_fail_opens(1);
    player.open(sine(1.0, 440));
    ASSERT_TRUE(waitFor(player, ContentPlayer::Failed));
    EXPECT_EQ(player.status().error, "Couldn't open the audio output");

    player.stop();
    EXPECT_EQ(player.status().state, ContentPlayer::Idle);
}

TEST_F(ContentPlayerTest, SpeedAndVolumeAreClamped) {
    ContentPlayer player;
    // Speed is held to 0.5 to 2.0 and volume to 0 to 1, and both can be set and read back with
    // nothing open.
    player.setSpeed(3.0f);
    EXPECT_FLOAT_EQ(player.speed(), 2.0f);
    player.setSpeed(0.1f);
    EXPECT_FLOAT_EQ(player.speed(), 0.5f);
    player.setVolume(1.5f);
    EXPECT_FLOAT_EQ(player.volume(), 1.0f);
    player.setVolume(-1.0f);
    EXPECT_FLOAT_EQ(player.volume(), 0.0f);
}

} // namespace
} // namespace sonvela::audio
