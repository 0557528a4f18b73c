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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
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

    // The device's clock counts from its first request on: what it takes as it starts (a fill, a
    // wait to play) is not drift, and what it is off by is no more than a request or two.
    const auto clock = stage.deviceStats();
    ASSERT_TRUE(clock.has_value());
    EXPECT_LT(std::abs(clock->driftPpm * clock->seconds / 1000.0), 25.0)
        << clock->driftPpm << " ppm over " << clock->seconds << " s";
}

// What follows `key` on the last line of a server listing ("sink-inputs", "sources"...) that has it,
// to the line's end; nullopt when none has it.
std::optional<std::string> lastListed(const char* listing, const char* key) {
    std::optional<std::string> out;
    const std::string command = std::string("pactl list ") + listing + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe))
            if (const char* at = std::strstr(line, key)) {
                at += std::strlen(key);
                out = std::string(at, std::strcspn(at, "\n"));
            }
        pclose(pipe);
    }
    return out;
}

// What waits on the server in the stage's stream (its one sink input), in microseconds; -1 when
// there is none.
long stageQueueOnServer() {
    const auto queued = lastListed("sink-inputs", "Buffer Latency: ");
    return queued ? std::atol(queued->c_str()) : -1;
}

// What a device says it keeps waiting on the server, in ms, and how often it raised that.
std::pair<uint32_t, uint32_t> deviceQueue(SvAudioDevice* device) {
    uint32_t frames = 0, raises = 0;
    sv_audio_device_queue(device, &frames, &raises);
    return {frames / 48, raises};
}

// The least and the most that waited on the server over a dozen looks. The least may be nothing on a
// busy machine, a wake-up late by a request's worth: the queue's size is what these look at.
std::pair<long, long> queueRange() {
    long least = -1, most = -1;
    for (int i = 0; i < 12; ++i) {
        const long queued = stageQueueOnServer();
        least = i == 0 ? queued : std::min(least, queued);
        most = std::max(most, queued);
    }
    return {least, most};
}

void expectOnlyTheQueue(std::pair<long, long> range, uint32_t queueMs, const char* when) {
    EXPECT_LE(range.second, long(queueMs) * 1000 + 1000) << when;
    EXPECT_GE(range.second, long(queueMs) * 1000 - 1000) << when << ": the queue shrank";
    EXPECT_GE(range.first, 0) << when << ": the stream is gone";
}

// The same for the queue the stream says it keeps, which is its first size unless the server ran
// dry meanwhile (a busy machine's late wake-up raises it): `queue` gives its size and raises.
void expectOnlyTheQueue(const std::function<std::pair<uint32_t, uint32_t>()>& queue, const char* when) {
    for (int attempt = 0;; ++attempt) {
        const auto before = queue();
        const auto range = queueRange();
        if (queue() != before && attempt == 0)
            continue; // raised while the server was looked at
        if (before.second == 0) {
            EXPECT_EQ(before.first, kDeviceQueueMs) << when;
        }
        expectOnlyTheQueue(range, before.first, when);
        return;
    }
}

// The stream keeps only its queue waiting on the server, however much its buffer would take: what
// waits there is the delay every voice hears on top of its own lead.
TEST_F(OnASoundServer, TheStageKeepsOnlyItsQueueWaitingOnTheServer) {
    ASSERT_EQ(stage.start("", {}), std::nullopt);
    PbDeviceStats stats{};
    ASSERT_TRUE(
        sonvela::test::waitUntil([&] { return pb_device_stats(&stats) == PB_OK && stats.callbacks >= 20; }));
    expectOnlyTheQueue(
        [&] {
            const auto device = stage.deviceStats();
            return device ? std::pair{device->queueMs, device->queueRaises} : std::pair{0u, 0u};
        },
        "playing");
}

// The queue comes back to its size after what puts the server's count of it out of step: a stop
// (what the stream held flushed), another stream on the sink and a change of this one's volume (the
// server rewinds what it mixed ahead), a pause. Each time it is looked at only after a second's play,
// once the server's next requests have set it right: meanwhile it dips a request's worth.
TEST_F(OnASoundServer, TheQueueComesBackToItsSizeAfterAStopARewindAndAPause) {
    std::atomic<int> calls{0};
    SvAudioDeviceConfig config = sv_audio_device_config_init(SV_AUDIO_PLAYBACK);
    config.periodFrames = kDevicePeriodFrames;
    config.bufferMs = kDeviceBufferMs;
    config.queueMs = kDeviceQueueMs;
    config.user = &calls;
    config.dataCallback = [](void* user, float* out, const float*, uint32_t frames) {
        std::fill(out, out + size_t(frames) * 2, 0.25f);
        ++*static_cast<std::atomic<int>*>(user);
    };
    SvAudioDevice* device = nullptr;
    ASSERT_EQ(sv_audio_device_open(&config, &device), SV_AUDIO_OK);
    const auto playFor = [&](int more) {
        const int until = calls.load() + more;
        return sonvela::test::waitUntil([&] { return calls.load() >= until; });
    };
    const auto queue = [&] { return deviceQueue(device); };
    ASSERT_EQ(sv_audio_device_start(device), SV_AUDIO_OK);
    ASSERT_TRUE(playFor(20));
    expectOnlyTheQueue(queue, "first start");

    ASSERT_EQ(sv_audio_device_stop(device), SV_AUDIO_OK);
    ASSERT_EQ(sv_audio_device_start(device), SV_AUDIO_OK);
    ASSERT_TRUE(playFor(100));
    expectOnlyTheQueue(queue, "after a stop");

    SvAudioDeviceConfig otherConfig = config;
    otherConfig.queueMs = 0;
    std::atomic<int> otherCalls{0};
    otherConfig.user = &otherCalls;
    SvAudioDevice* other = nullptr;
    ASSERT_EQ(sv_audio_device_open(&otherConfig, &other), SV_AUDIO_OK);
    ASSERT_EQ(sv_audio_device_start(other), SV_AUDIO_OK);
    ASSERT_TRUE(playFor(20));
    sv_audio_device_close(other);
    ASSERT_EQ(
        std::system("pactl set-sink-input-volume \"$(pactl list short sink-inputs | cut -f1 | head -1)\" 50% "
                    ">/dev/null 2>&1"),
        0);
    ASSERT_TRUE(playFor(100));
    expectOnlyTheQueue(queue, "after another stream and a change of volume");

    ASSERT_EQ(sv_audio_device_pause(device, 1), SV_AUDIO_OK);
    ASSERT_EQ(sv_audio_device_pause(device, 0), SV_AUDIO_OK);
    ASSERT_TRUE(playFor(100));
    expectOnlyTheQueue(queue, "after a pause");
    sv_audio_device_close(device);
}

// A stream whose queue didn't cover a late wake-up raises it half a request at a time, up to all of
// the buffer the server gave it, and eases it back after a spell without running dry.
// A stall of the data callback stands for the late wake-up: the server runs dry behind it.
TEST_F(OnASoundServer, AQueueThatRanDryIsRaisedAndEasedBack) {
    struct Play {
        std::atomic<int> calls{0};
        std::atomic<int> stallAt{-1};
    };
    const auto open = [](Play& play, uint32_t easeMs) {
        SvAudioDeviceConfig config = sv_audio_device_config_init(SV_AUDIO_PLAYBACK);
        config.periodFrames = kDevicePeriodFrames;
        config.bufferMs = kDeviceBufferMs;
        config.queueMs = kDeviceQueueMs;
        config.queueEaseMs = easeMs;
        config.user = &play;
        config.dataCallback = [](void* user, float* out, const float*, uint32_t frames) {
            auto* p = static_cast<Play*>(user);
            std::fill(out, out + size_t(frames) * 2, 0.25f);
            if (++p->calls == p->stallAt.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        SvAudioDevice* device = nullptr;
        EXPECT_EQ(sv_audio_device_open(&config, &device), SV_AUDIO_OK);
        return device;
    };
    const auto playFor = [](Play& play, int more) {
        const int until = play.calls.load() + more;
        return sonvela::test::waitUntil([&] { return play.calls.load() >= until; });
    };
    const auto stallOnce = [&](Play& play) {
        play.stallAt = play.calls.load() + 3;
        return playFor(play, 50);
    };
    const uint32_t step = kDevicePeriodFrames / 2 / 48;
    // A busy machine may run the server dry on its own as well: each raise it counts is a step, up
    // to the buffer, until a spell without one eases a step off.
    const auto raisedBy = [&](uint32_t raises, uint32_t bufferMs) {
        return std::min(kDeviceQueueMs + raises * step, bufferMs);
    };

    {
        Play play;
        SvAudioDevice* device = open(play, 0);
        ASSERT_NE(device, nullptr);
        SvAudioDeviceFormat format{};
        ASSERT_EQ(sv_audio_device_format(device, &format), SV_AUDIO_OK);
        const uint32_t bufferMs = format.periods * format.periodFrames / 48;
        ASSERT_GE(bufferMs, kDeviceQueueMs + 2 * step) << "room to raise it";
        ASSERT_EQ(sv_audio_device_start(device), SV_AUDIO_OK);
        ASSERT_TRUE(playFor(play, 20));
        // A stop and a start flush what waited: the server finding nothing then is no late wake-up.
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(sv_audio_device_stop(device), SV_AUDIO_OK);
            ASSERT_EQ(sv_audio_device_start(device), SV_AUDIO_OK);
            ASSERT_TRUE(playFor(play, 20));
        }
        const auto [queued, raisesBefore] = deviceQueue(device);
        EXPECT_LT(raisesBefore, 4u) << "each stop counted as running dry";
        EXPECT_EQ(queued, raisedBy(raisesBefore, bufferMs));

        ASSERT_TRUE(stallOnce(play));
        const auto [raised, raises] = deviceQueue(device);
        EXPECT_GT(raises, raisesBefore) << "the stall ran the server dry";
        EXPECT_EQ(raised, raisedBy(raises, bufferMs));
        expectOnlyTheQueue([&] { return deviceQueue(device); }, "raised");
        // Never past the buffer.
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(stallOnce(play));
        EXPECT_EQ(deviceQueue(device).first, bufferMs);
        expectOnlyTheQueue([&] { return deviceQueue(device); }, "at its most");
        sv_audio_device_close(device);
    }
    {
        Play play;
        SvAudioDevice* device = open(play, 300);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(sv_audio_device_start(device), SV_AUDIO_OK);
        ASSERT_TRUE(playFor(play, 20));
        ASSERT_TRUE(stallOnce(play));
        ASSERT_GE(deviceQueue(device).second, 1u);
        // Each 300 ms of play without running dry takes a step off, down to where it started.
        EXPECT_TRUE(sonvela::test::waitUntil([&] { return deviceQueue(device).first == kDeviceQueueMs; }));
        expectOnlyTheQueue([&] { return deviceQueue(device); }, "eased back");
        sv_audio_device_close(device);
    }
}

// What the server says of the microphone's stream (a source output): "yes" while corked, "no" while
// it records, empty while there is none.
std::string microphoneCorked() {
    return lastListed("source-outputs", "Corked: ").value_or("");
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
    const auto configured = lastListed("sources", "configured ");
    return configured ? std::atol(configured->c_str()) : 0;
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
