#include "audio/sound_player.h"

#include "audio/device_choice.h"
#include "platform/audio/audio_device.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace sonvela::audio {
namespace {

using namespace std::chrono_literals;

class SoundPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }
    void SetUp() override {
        const char* names[] = {"Speakers", "Headset"};
        sv_audio_manual_set_devices(SV_AUDIO_PLAYBACK, names, 2);
        setOutputDeviceName("");
    }
    void TearDown() override { setOutputDeviceName(""); }

    /// Pulls from the open output until its left sample is near `level` (the engine thread mixes ahead).
    static bool hears(float level) {
        SvAudioDevice* device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
        if (!device)
            return false;
        float frames[2 * 64];
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (sv_audio_manual_pull(device, frames, 64) == SV_AUDIO_OK &&
                std::fabs(frames[0] - level) < 1e-4f && std::fabs(frames[1] - level) < 1e-4f)
                return true;
            std::this_thread::sleep_for(200us);
        }
        return false;
    }
};

TEST_F(SoundPlayerTest, OverlappingSoundsMixAtTheirOwnVolumes) {
    auto player = SoundPlayer::create();
    const uint32_t long_ = 48000 * 20;
    ASSERT_TRUE(player->play(test::levelWav(0.2f, long_), 1.0f));
    EXPECT_TRUE(hears(0.2f));
    ASSERT_TRUE(player->play(test::levelWav(0.4f, long_), 0.5f));
    EXPECT_TRUE(hears(0.4f));
}

TEST_F(SoundPlayerTest, VolumeIsClampedToTheUnitRange) {
    auto player = SoundPlayer::create();
    ASSERT_TRUE(player->play(test::levelWav(0.3f, 48000 * 20), 1.5f));
    EXPECT_TRUE(hears(0.3f));
    ASSERT_TRUE(player->play(test::levelWav(0.25f, 48000 * 20), -0.5f));
    ASSERT_TRUE(player->play(test::levelWav(0.25f, 48000 * 20), std::nanf("")));
    EXPECT_TRUE(hears(0.3f));
}

TEST_F(SoundPlayerTest, ASoundPlaysOnceToItsEnd) {
    auto player = SoundPlayer::create();
    ASSERT_TRUE(player->play(test::levelWav(0.5f, 4800), 1.0f));
    EXPECT_TRUE(hears(0.5f));
    EXPECT_TRUE(hears(0.0f));
}

// An idle program keeps no output running: it closes once the last sound has played out and the quiet
// has lasted, and the next sound opens it again, starting from silence.
TEST_F(SoundPlayerTest, TheOutputClosesWhenIdleAndOpensForTheNextSound) {
    test::ManualClock clock;
    auto player = SoundPlayer::create(clock);
    const auto closes = [] {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (sv_audio_manual_last_device(SV_AUDIO_PLAYBACK) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return sv_audio_manual_last_device(SV_AUDIO_PLAYBACK) == nullptr;
    };
    for (const float level : {0.5f, 0.3f}) {
        ASSERT_TRUE(player->play(test::levelWav(level, 4800), 1.0f));
        ASSERT_NE(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK), nullptr);
        SvAudioDevice* device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
        float first[2];
        ASSERT_EQ(sv_audio_manual_pull(device, first, 1), SV_AUDIO_OK);
        EXPECT_TRUE(std::fabs(first[0]) < 1e-4f || std::fabs(first[0] - level) < 1e-4f)
            << "a fresh output starts with silence or the sound itself, not a stale sample";
        EXPECT_TRUE(hears(level));
        EXPECT_TRUE(hears(0.0f));
        EXPECT_EQ(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK), device) << "closed before the quiet lasted";
        clock.advance(SoundPlayer::kIdleClose + 1s);
        EXPECT_TRUE(closes()) << "the output stayed open after " << level;
    }
}

TEST_F(SoundPlayerTest, BytesThatAreNotAudioAreRefused) {
    auto player = SoundPlayer::create();
    const std::string json = "{\"bank\": []}";
    const std::vector<std::vector<uint8_t>> inputs{{}, {json.begin(), json.end()}};
    for (const auto& bytes : inputs) {
        test::LogCapture log;
        EXPECT_FALSE(player->play(bytes, 1.0f));
        EXPECT_TRUE(log.contains("sounds: a sound didn't decode"));
    }
}

TEST_F(SoundPlayerTest, FollowsTheChosenOutputOnTheNextSound) {
    auto player = SoundPlayer::create();
    ASSERT_TRUE(player->play(test::levelWav(0.2f, 48000 * 20), 1.0f));
    EXPECT_STREQ(sv_audio_manual_device_name(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK)), "");

    setOutputDeviceName("Headset");
    ASSERT_TRUE(player->play(test::levelWav(0.1f, 48000 * 20), 1.0f));
    EXPECT_STREQ(sv_audio_manual_device_name(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK)), "Headset");
    // The long sound was cut off with the old engine; only the new one sounds.
    EXPECT_TRUE(hears(0.1f));

    test::LogCapture log;
    setOutputDeviceName("Gone");
    ASSERT_TRUE(player->play(test::levelWav(0.1f, 480), 1.0f));
    EXPECT_TRUE(log.contains("audio: \"Gone\" isn't there, using the default"));
    EXPECT_STREQ(sv_audio_manual_device_name(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK)), "");
}

TEST_F(SoundPlayerTest, AFailedOutputIsNotRetriedUntilTheChoiceChanges) {
    auto player = SoundPlayer::create();
    test::LogCapture log;
    sv_audio_manual_fail_opens(1);
    EXPECT_FALSE(player->play(test::levelWav(0.2f, 480), 1.0f));
    EXPECT_FALSE(player->play(test::levelWav(0.2f, 480), 1.0f));
    int warnings = 0;
    for (const auto& line : log.lines())
        warnings += line.find("sounds: the output didn't open") != std::string::npos;
    EXPECT_EQ(warnings, 1);

    setOutputDeviceName("Headset");
    EXPECT_TRUE(player->play(test::levelWav(0.2f, 4800), 1.0f));
}

TEST_F(SoundPlayerTest, ALostDeviceIsRebuiltOnTheNextSound) {
    auto player = SoundPlayer::create();
    ASSERT_TRUE(player->play(test::levelWav(0.2f, 48000 * 20), 1.0f));
    SvAudioDevice* first = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
    sv_audio_manual_signal_lost(first);
    ASSERT_TRUE(player->play(test::levelWav(0.3f, 48000 * 20), 1.0f));
    EXPECT_TRUE(hears(0.3f));
}

} // namespace
} // namespace sonvela::audio
