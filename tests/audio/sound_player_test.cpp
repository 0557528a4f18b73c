#include "audio/sound_player.h"

#include "audio/device_choice.h"
#include "platform/audio/audio_device.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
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
    void TearDown() override {
        setOutputDeviceName("");
        // The output closes on its owner's thread after the player has gone: none is left for the
        // next test to take for its own.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (sv_audio_manual_last_device(SV_AUDIO_PLAYBACK) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK), nullptr);
    }

    /// The open output once the engine thread has opened one named `name` (it opens on its own).
    static SvAudioDevice* openOutput(const char* name = "") {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            SvAudioDevice* device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
            if (device && std::strcmp(sv_audio_manual_device_name(device), name) == 0)
                return device;
            if (std::chrono::steady_clock::now() >= deadline)
                return nullptr;
            std::this_thread::sleep_for(200us);
        }
    }

    /// Plays a sound that makes the engine change outputs, and returns once the old one is closed
    /// and the new one open, so nothing here reads a device the engine is taking away.
    static bool playOnANewOutput(SoundPlayer& player, std::vector<uint8_t> bytes) {
        sv_audio_manual_hold_opens(1);
        auto played = std::async(std::launch::async, [&] { return player.play(std::move(bytes), 1.0f); });
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (sv_audio_manual_held_opens() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(200us);
        const bool closed = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK) == nullptr;
        const bool returned = played.wait_until(deadline) == std::future_status::ready;
        sv_audio_manual_hold_opens(0);
        return played.get() && returned && closed;
    }

    /// Whether the output closes within a few seconds. It closes only once it has played all it
    /// holds, and on a busy machine the engine may still be writing a sound's end after a pull came
    /// up short and silent, so it is drained meanwhile.
    /// Plays the output out and lets the quiet last until it closes. The quiet counts from the
    /// engine's last chunk, which on a busy machine can come after a late refill the test heard as
    /// silence, so the clock moves on again while the output is still open.
    static bool quietCloses(test::ManualClock& clock) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        float drained[2 * 64];
        while (sv_audio_manual_last_device(SV_AUDIO_PLAYBACK) != nullptr &&
               std::chrono::steady_clock::now() < deadline) {
            clock.advance(SoundPlayer::kIdleClose + 1s);
            const auto look = std::chrono::steady_clock::now() + 100ms;
            while (sv_audio_manual_pull_last(drained, 64) == SV_AUDIO_OK &&
                   std::chrono::steady_clock::now() < look)
                std::this_thread::sleep_for(1ms);
        }
        return sv_audio_manual_last_device(SV_AUDIO_PLAYBACK) == nullptr;
    }

    /// Pulls from the open output until its left sample is near `level` (the engine thread mixes ahead).
    static bool hears(float level, const char* name = "") {
        SvAudioDevice* device = openOutput(name);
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
    for (const float level : {0.5f, 0.3f}) {
        ASSERT_TRUE(player->play(test::levelWav(level, 4800), 1.0f));
        SvAudioDevice* device = openOutput();
        ASSERT_NE(device, nullptr);
        float first[2];
        ASSERT_EQ(sv_audio_manual_pull(device, first, 1), SV_AUDIO_OK);
        EXPECT_TRUE(std::fabs(first[0]) < 1e-4f || std::fabs(first[0] - level) < 1e-4f)
            << "a fresh output starts with silence or the sound itself, not a stale sample";
        EXPECT_TRUE(hears(level));
        EXPECT_TRUE(hears(0.0f));
        EXPECT_EQ(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK), device) << "closed before the quiet lasted";
        EXPECT_TRUE(quietCloses(clock)) << "the output stayed open after " << level;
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
    EXPECT_TRUE(hears(0.2f, ""));

    setOutputDeviceName("Headset");
    ASSERT_TRUE(playOnANewOutput(*player, test::levelWav(0.1f, 48000 * 20)));
    // The long sound was cut off with the old output; only the new one sounds, on the new one.
    EXPECT_TRUE(hears(0.1f, "Headset"));

    test::LogCapture log;
    setOutputDeviceName("Gone");
    ASSERT_TRUE(playOnANewOutput(*player, test::levelWav(0.1f, 48000)));
    EXPECT_TRUE(hears(0.1f, ""));
    EXPECT_TRUE(log.contains("audio: \"Gone\" isn't there, using the default"));
}

// The device is opened on the player's own thread: a sound server that stalls the open holds
// that thread, and the thread that plays (the window's) goes on at once.
TEST_F(SoundPlayerTest, PlayReturnsWhileTheOutputsOpenIsHeld) {
    auto player = SoundPlayer::create();
    sv_audio_manual_hold_opens(1);
    auto played =
        std::async(std::launch::async, [&] { return player->play(test::levelWav(0.4f, 48000), 1.0f); });
    const bool returned = played.wait_for(5s) == std::future_status::ready;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (sv_audio_manual_held_opens() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(200us);
    EXPECT_EQ(sv_audio_manual_held_opens(), 1u) << "the open never began";
    sv_audio_manual_hold_opens(0);
    ASSERT_TRUE(returned) << "play waited for the held open";
    EXPECT_TRUE(played.get());
    EXPECT_TRUE(hears(0.4f)) << "the sound plays once the output opens";
}

// A failed open is tried again at the next sound, as after a sound server restart during a quiet
// spell; the failure is warned about once while it lasts.
TEST_F(SoundPlayerTest, AFailedOutputIsTriedAgainAtTheNextSound) {
    test::ManualClock clock;
    auto player = SoundPlayer::create(clock);
    test::LogCapture log;
    const auto count = [&](const std::string& text) {
        int n = 0;
        for (const auto& line : log.lines())
            n += line.find(text) != std::string::npos;
        return n;
    };
    // The engine says so as its last act: a sound after the words starts the next attempt.
    const auto failures = [&](int n) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (count("sounds: the output didn't open") < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(200us);
        return count("sounds: the output didn't open") >= n;
    };
    sv_audio_manual_fail_opens(1);
    EXPECT_TRUE(player->play(test::levelWav(0.2f, 480), 1.0f));
    ASSERT_TRUE(failures(1));
    ASSERT_TRUE(player->play(test::levelWav(0.3f, 4800), 1.0f));
    EXPECT_TRUE(hears(0.3f)) << "the next sound opened the output again";
    EXPECT_TRUE(hears(0.0f));

    // Quiet long enough for the output to close; then a server that refuses twice.
    ASSERT_TRUE(quietCloses(clock));
    sv_audio_manual_fail_opens(2);
    for (int attempt = 2; attempt <= 3; ++attempt) {
        EXPECT_TRUE(player->play(test::levelWav(0.2f, 480), 1.0f));
        ASSERT_TRUE(failures(attempt));
    }
    EXPECT_TRUE(player->play(test::levelWav(0.35f, 4800), 1.0f));
    EXPECT_TRUE(hears(0.35f));
    EXPECT_EQ(count("[warning] sounds: the output didn't open"), 2)
        << "a failure that lasts is warned about once";
}

TEST_F(SoundPlayerTest, ALostDeviceIsRebuiltOnTheNextSound) {
    auto player = SoundPlayer::create();
    ASSERT_TRUE(player->play(test::levelWav(0.2f, 48000 * 20), 1.0f));
    SvAudioDevice* first = openOutput();
    ASSERT_NE(first, nullptr);
    sv_audio_manual_signal_lost(first);
    ASSERT_TRUE(playOnANewOutput(*player, test::levelWav(0.3f, 48000 * 20)));
    EXPECT_TRUE(hears(0.3f));
}

} // namespace
} // namespace sonvela::audio
