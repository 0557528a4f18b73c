// The microphone on the manual capture device: 480-frame chunks whatever the device period, the
// oldest second kept on overflow, the conversion, a pause, reopening and a consumer that tries to
// stop.
#include "hangout/mic_capture.h"
#include "hangout/pcm.h"

#include "platform/audio/audio_device.h"
#include "support/log_capture.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace sonvela::hangout {
namespace {

using sonvela::test::waitUntil;

/// Sample i of a test signal whose 16-bit form is i modulo 30000.
float marker(uint32_t i) {
    return float(i % 30000) / 32767.0f;
}

struct Collected {
    std::mutex mutex;
    std::vector<size_t> sizes;
    std::vector<short> samples;
    size_t frames() {
        std::lock_guard lock(mutex);
        return samples.size();
    }
    MicCapture::Consumer consumer() {
        return [this](short* s, size_t n) {
            std::lock_guard lock(mutex);
            sizes.push_back(n);
            samples.insert(samples.end(), s, s + n);
        };
    }
};

class MicCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }
    void SetUp() override {
        const char* names[] = {"Built-in", "USB Mic"};
        sv_audio_manual_set_devices(SV_AUDIO_CAPTURE, names, 2);
    }
    SvAudioDevice* device() { return sv_audio_manual_last_device(SV_AUDIO_CAPTURE); }
    void pushMarkers(uint32_t from, uint32_t count, uint32_t period) {
        std::vector<float> block;
        for (uint32_t at = from; at < from + count; at += period) {
            block.clear();
            for (uint32_t i = at; i < std::min(from + count, at + period); ++i)
                block.push_back(marker(i));
            ASSERT_EQ(sv_audio_manual_push(device(), block.data(), uint32_t(block.size())), SV_AUDIO_OK);
        }
    }
};

TEST(MicPcm, ConversionRoundsHalvesAwayAndNeverReachesMinus32768) {
    const struct {
        float in;
        int16_t out;
    } cases[] = {{1.5f, 32767}, {1.0f, 32767},   {-1.0f, -32767}, {-1.5f, -32767},
                 {0.5f, 16384}, {-0.5f, -16384}, {0.0f, 0},       {std::nanf(""), 0}};
    for (auto c : cases)
        EXPECT_EQ(toPcm16(c.in), c.out) << c.in;
}

TEST_F(MicCaptureTest, ChunksAreAlways480FramesWhateverTheDevicePeriod) {
    for (uint32_t period : {100u, 333u, 480u, 1000u, 7u, 4096u}) {
        Collected got;
        MicCapture mic;
        ASSERT_EQ(mic.open("", got.consumer()), std::nullopt);
        EXPECT_TRUE(mic.running.load());
        const uint32_t total = 9000;
        pushMarkers(0, total, period);
        const size_t whole = total / 480 * 480;
        ASSERT_TRUE(waitUntil([&] { return got.frames() >= whole; })) << period;
        mic.stop();
        std::lock_guard lock(got.mutex);
        EXPECT_EQ(got.samples.size(), whole) << "the leftover waits for the next chunk";
        for (size_t n : got.sizes)
            ASSERT_EQ(n, 480u);
        for (uint32_t i = 0; i < whole; ++i)
            ASSERT_EQ(got.samples[i], short(i % 30000)) << "period " << period << " frame " << i;
    }
}

TEST_F(MicCaptureTest, ABlockedConsumerKeepsTheOldestSecond) {
    std::mutex gate;
    std::condition_variable opened;
    bool blocked = true;
    std::atomic<bool> entered{false};
    Collected got;
    auto collect = got.consumer();
    MicCapture mic;
    ASSERT_EQ(mic.open("",
                       [&](short* s, size_t n) {
                           entered.store(true);
                           std::unique_lock lock(gate);
                           opened.wait(lock, [&] { return !blocked; });
                           collect(s, n);
                       }),
              std::nullopt);
    pushMarkers(0, 480, 480); // the pump takes this chunk and blocks in the consumer
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    pushMarkers(480, 2 * 48000, 480);
    {
        std::lock_guard lock(gate);
        blocked = false;
    }
    opened.notify_all();
    const size_t kept = 480 + 48000;
    ASSERT_TRUE(waitUntil([&] { return got.frames() >= kept; }));
    // Frames captured after the ring filled are gone: the next chunk is new input.
    pushMarkers(200000, 480, 480);
    ASSERT_TRUE(waitUntil([&] { return got.frames() >= kept + 480; }));
    mic.stop();
    std::lock_guard lock(got.mutex);
    ASSERT_EQ(got.samples.size(), kept + 480);
    for (uint32_t i = 0; i < kept; ++i)
        ASSERT_EQ(got.samples[i], short(i % 30000)) << i;
    EXPECT_EQ(got.samples[kept], short(200000 % 30000));
}

// A consumer that was held up learns how far behind each chunk it is handed comes, so it can drop
// what is already late; the count runs down as the backlog is worked off.
TEST_F(MicCaptureTest, TheConsumerSeesHowFarBehindEachChunkIs) {
    std::mutex gate;
    std::condition_variable opened;
    bool blocked = true;
    std::atomic<bool> entered{false};
    std::vector<uint32_t> behind;
    MicCapture mic;
    ASSERT_EQ(mic.open("",
                       [&](short*, size_t) {
                           std::unique_lock lock(gate);
                           behind.push_back(mic.waiting());
                           entered.store(true);
                           opened.wait(lock, [&] { return !blocked; });
                       }),
              std::nullopt);
    pushMarkers(0, 480, 480);
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    pushMarkers(480, 10 * 480, 480);
    {
        std::lock_guard lock(gate);
        blocked = false;
    }
    opened.notify_all();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(gate);
        return behind.size() == 11;
    }));
    mic.stop();
    EXPECT_EQ(mic.waiting(), 0u);
    const std::vector<uint32_t> expected{0, 4320, 3840, 3360, 2880, 2400, 1920, 1440, 960, 480, 0};
    EXPECT_EQ(behind, expected);
}

// A muted microphone's capture is paused: its device takes nothing in, the pump hands nothing on,
// the level reads 0, and what was captured before the pause never follows it. Going on, the next
// chunk is new input. The pause holds across a reopen.
TEST_F(MicCaptureTest, APausedCaptureTakesNothingAndGoesOnWithNewInput) {
    Collected got;
    MicCapture mic;
    ASSERT_EQ(mic.open("", got.consumer()), std::nullopt);
    EXPECT_FALSE(mic.paused());
    // The level is published a tenth of a second at a time: chunks come until it is.
    uint32_t pushed = 0;
    ASSERT_TRUE(waitUntil([&] {
        if (got.frames() == pushed) {
            pushMarkers(pushed, 480, 480);
            pushed += 480;
        }
        return mic.level.load() > 0;
    }));
    ASSERT_TRUE(waitUntil([&] { return got.frames() == pushed; }));
    pushMarkers(pushed, 680, 680); // a chunk, and 200 frames behind it
    pushed += 480;
    ASSERT_TRUE(waitUntil([&] { return got.frames() == pushed; }));
    EXPECT_EQ(mic.waiting(), 200u);

    mic.setPaused(true);
    EXPECT_TRUE(mic.paused());
    // The device is paused by its owner's thread, after the call has returned.
    EXPECT_TRUE(waitUntil([&] { return sv_audio_device_paused(device()) == 1; }));
    const std::vector<float> block(480, 0.5f);
    EXPECT_EQ(sv_audio_manual_push(device(), block.data(), 480), SV_AUDIO_ERROR_DEVICE_FAILED);
    EXPECT_EQ(mic.level.load(), 0.0f);
    EXPECT_TRUE(waitUntil([&] { return mic.waiting() == 0; })) << "what came before the pause is dropped";

    mic.setPaused(false);
    ASSERT_TRUE(waitUntil([&] { return sv_audio_device_paused(device()) == 0; }));
    pushMarkers(20000, 480, 480);
    ASSERT_TRUE(waitUntil([&] { return got.frames() == pushed + 480; }));
    {
        std::lock_guard lock(got.mutex);
        for (uint32_t i = 0; i < 480; ++i)
            ASSERT_EQ(got.samples[pushed + i], short(20000 + i)) << i;
    }

    mic.setPaused(true);
    ASSERT_EQ(mic.open("", got.consumer()), std::nullopt);
    EXPECT_EQ(sv_audio_device_paused(device()), 1) << "opened paused";
    mic.stop();
}

TEST_F(MicCaptureTest, ReopeningClosesTheFirstAndOnlyTheNewConsumerHears) {
    Collected first, second;
    MicCapture mic;
    ASSERT_EQ(mic.open("USB Mic", first.consumer()), std::nullopt);
    EXPECT_STREQ(sv_audio_manual_device_name(device()), "USB Mic");
    pushMarkers(0, 960, 480);
    ASSERT_TRUE(waitUntil([&] { return first.frames() == 960; }));

    sonvela::test::LogCapture log;
    ASSERT_EQ(mic.open("Gone Mic", second.consumer()), std::nullopt); // unknown: the default
    EXPECT_STREQ(sv_audio_manual_device_name(device()), "");
    EXPECT_TRUE(log.contains("isn't there"));
    pushMarkers(0, 960, 480);
    ASSERT_TRUE(waitUntil([&] { return second.frames() == 960; }));
    EXPECT_EQ(first.frames(), 960u);
    mic.stop();
    EXPECT_FALSE(mic.running.load());
    EXPECT_EQ(mic.level.load(), 0.0f);
    mic.stop(); // again: harmless
}

TEST_F(MicCaptureTest, FailedOpensSayWhyAndLeaveNothingRunning) {
    MicCapture never;
    never.stop();
    EXPECT_FALSE(never.running.load());

    MicCapture mic;
    sv_audio_manual_fail_opens(1);
    EXPECT_EQ(mic.open("", {}), std::optional<std::string>("Couldn't open the microphone"));
    EXPECT_FALSE(mic.running.load());
    EXPECT_EQ(device(), nullptr);
}

TEST_F(MicCaptureTest, LevelIsPublishedWithoutAConsumer) {
    MicCapture mic;
    sonvela::test::LogCapture log;
    ASSERT_EQ(mic.open("", {}), std::nullopt);
    EXPECT_TRUE(log.lines().empty()) << "the default device opens without a word";
    std::vector<float> loud(480, 0.0f);
    loud[100] = -0.75f;
    ASSERT_TRUE(waitUntil([&] {
        sv_audio_manual_push(device(), loud.data(), 480);
        return mic.level.load() > 0.7f;
    }));
    mic.stop();
    EXPECT_EQ(mic.level.load(), 0.0f);
}

TEST_F(MicCaptureTest, TheConsumerCannotStopItsOwnCapture) {
    MicCapture mic;
    std::atomic<int> calls{0};
    sonvela::test::LogCapture log;
    ASSERT_EQ(mic.open("",
                       [&](short*, size_t) {
                           ++calls;
                           mic.stop();
                           EXPECT_EQ(mic.open("", {}),
                                     std::optional<std::string>("Couldn't open the microphone"));
                       }),
              std::nullopt);
    pushMarkers(0, 960, 480);
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 2; }));
    EXPECT_TRUE(mic.running.load());
    EXPECT_TRUE(log.contains("send: the microphone's consumer tried to stop its own capture"));
    mic.stop();
    EXPECT_FALSE(mic.running.load());
}

} // namespace
} // namespace sonvela::hangout
