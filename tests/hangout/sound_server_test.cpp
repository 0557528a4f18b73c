// The stage and the microphone on a real sound server (a private PulseAudio with a null sink on
// the machine's clock): the stage's stream holds tens of milliseconds and is asked for 10 ms at a
// time, rather than one 5 ms period that the server starves at the first delay, and the microphone
// is captured in 480-frame chunks from a stream of its own that the server hands two at a time,
// corked while the microphone is paused.
#include "hangout/mic_capture.h"
#include "hangout/stage.h"

#include "core/executor.h"
#include "platform/audio/audio_device.h"
#include "private_sound_server.h"
#include "support/ui_queue.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace sonvela::hangout {
namespace {

class OnASoundServer : public ProgramDevicesOnTheServer {
protected:
    void TearDown() override {
        stage.stop();
        ProgramDevicesOnTheServer::TearDown();
    }

    sonvela::test::UiQueue ui;
    Executor executor{ui.poster(), 1};
    Stage stage{executor};
};

TEST_F(OnASoundServer, TheStageHoldsFortyMillisecondsAndIsAskedForTenAtATime) {
    ASSERT_EQ(stage.start("", {}), std::nullopt);
    const auto device = stage.deviceStats();
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->backend, "pulse") << "the server's own stream, not SDL's";
    EXPECT_EQ(device->periodFrames, kDevicePeriodFrames);
    // The stream holds more than a period: what the server keeps beyond the request it is waiting
    // for is what rides over a late wake-up.
    EXPECT_GE(device->periods, 2u);
    EXPECT_LE(device->periods * device->periodFrames, kDeviceBufferMs * 48u);

    // The mixer runs when the server asks, a request at a time, on the server's clock.
    PbDeviceStats stats{};
    ASSERT_TRUE(
        sonvela::test::waitUntil([&] { return pb_device_stats(&stats) == PB_OK && stats.callbacks >= 50; }));
    const double framesPerRequest = double(stats.framesMixed) / stats.callbacks;
    EXPECT_GE(framesPerRequest, 0.8 * kDevicePeriodFrames) << stats.callbacks << " requests";
}

// What the server says of the microphone's stream (a source output): "yes" while corked, "no" while
// it records, empty while there is none.
std::string microphoneCorked() {
    std::string out;
    if (FILE* pipe = popen("pactl list source-outputs 2>/dev/null", "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe))
            if (const char* at = std::strstr(line, "Corked: "))
                out = std::string(at + 8, std::strcspn(at + 8, "\n"));
        pclose(pipe);
    }
    return out;
}

// A paused microphone's stream is corked on the server, which then does nothing for it, and it
// records again at once when the microphone goes on.
TEST_F(OnASoundServer, APausedMicrophonesStreamIsCorkedOnTheServer) {
    std::atomic<int> chunks{0};
    MicCapture mic;
    ASSERT_EQ(mic.open("", [&](short*, size_t) { ++chunks; }), std::nullopt);
    ASSERT_TRUE(sonvela::test::waitUntil([&] { return chunks.load() >= 5; }));
    EXPECT_EQ(microphoneCorked(), "no");

    mic.setPaused(true);
    EXPECT_TRUE(sonvela::test::waitUntil([&] { return microphoneCorked() == "yes"; }));
    mic.setPaused(false);
    EXPECT_TRUE(sonvela::test::waitUntil([&] { return microphoneCorked() == "no"; }));
    const int before = chunks.load();
    EXPECT_TRUE(sonvela::test::waitUntil([&] { return chunks.load() >= before + 5; }));
    mic.stop();
}

// The latency the server set its one source to for the streams on it, in microseconds; 0 when none.
long sourceConfiguredLatency() {
    long out = 0;
    if (FILE* pipe = popen("pactl list sources 2>/dev/null", "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe))
            if (const char* at = std::strstr(line, "configured "))
                out = std::atol(at + 11);
        pclose(pipe);
    }
    return out;
}

// The server hands the stream two chunks at a time, the pump cutting them apart: half the
// wake-ups of a chunk at a time, for a first chunk held back by one chunk more.
TEST_F(OnASoundServer, TheMicrophoneComesInChunksFromAStreamOfItsOwn) {
    std::atomic<int> chunks{0};
    std::atomic<bool> wrongSize{false};
    MicCapture mic;
    ASSERT_EQ(mic.open("",
                       [&](short*, size_t frames) {
                           wrongSize = wrongSize || frames != kMicChunkFrames;
                           ++chunks;
                       }),
              std::nullopt);
    EXPECT_TRUE(sonvela::test::waitUntil([&] { return chunks.load() >= 20; }));
    EXPECT_EQ(sourceConfiguredLatency(), long(kMicFragmentFrames) * 1000000 / kMicRate);
    mic.stop();
    EXPECT_FALSE(wrongSize.load());
}

} // namespace
} // namespace sonvela::hangout
