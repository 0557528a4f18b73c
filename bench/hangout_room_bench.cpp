// Remote voices of a hangout room per 10 ms at 16 kHz mono: 32 participants of a loopback room, each
// one's frames converted to 48 kHz and pushed into the stage on the thread that feeds them, whose mix is
// pulled from the manual-pull device once per block. "cpu_us_per_voice" is the process's CPU time per 10 ms
// block per voice. A second case runs the conversion and the push alone, on one thread.
#include "core/executor.h"
#include "hangout/rtc/frame_converter.h"
#include "hangout/rtc/loopback_backend.h"
#include "hangout/session/rtc_room.h"
#include "hangout/stage.h"
#include "platform/audio/audio_device.h"
#include "stage_ui.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sonvela;
using namespace sonvela::hangout;

constexpr int kVoices = 32;
constexpr int kInRate = 16000;
constexpr int kInFrames = 160; // 10 ms at 16 kHz
constexpr uint32_t kOutBlock = 480;

// Offset counts samples, so frames made at 0, 160 and 320 join into one unbroken 180 Hz tone. A
// frame holds 1.8 cycles, so it has a peak well above zero wherever it starts, which allHeard
// below relies on.
rtc::AudioFrame speech(int offset) {
    std::vector<int16_t> samples(kInFrames);
    for (int i = 0; i < kInFrames; ++i)
        samples[i] = static_cast<int16_t>(6000.0 * std::sin(6.2831853 * 180.0 * (offset + i) / kInRate));
    return rtc::AudioFrame(std::move(samples), kInRate, 1, kInFrames);
}

void reportPerVoice(benchmark::State& state) {
    // The inverted rate gives time divided by voice blocks: 100 iterations that take 0.064 s of
    // CPU are 3200 voice blocks, which reads as 20 us each.
    state.counters["cpu_us_per_voice"] = benchmark::Counter(
        double(state.iterations()) * kVoices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}

struct StageRig {
    StageRig() {
        // The backend is chosen before the stage starts, and the device is looked up after it,
        // because the lookup returns the last playback device opened.
        sv_audio_set_backend("manual");
        // start() returns a value only on failure, and then the wait for the HRTF is skipped.
        ok = !stage.start("", {}).has_value() && ui.waitForHrtf(stage);
        device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
        stage.setSpatial(true);
        // Two floats for each of the 480 frames a pull asks for.
        out.resize(2 * kOutBlock);
    }
    void pull() { sv_audio_manual_pull(device, out.data(), kOutBlock); }

    sonvela::bench::StageUi ui;
    // The stage is built on the executor in ui, so ui is declared first and is destroyed after it.
    Stage stage{ui.executor};
    bool ok = false;
    SvAudioDevice* device = nullptr;
    std::vector<float> out;
};

void BM_RoomVoicesThroughReaders(benchmark::State& state) {
    StageRig rig;
    if (!rig.ok) {
        state.SkipWithError("the stage did not start");
        return;
    }
    std::deque<std::function<void()>> uiTasks;
    std::mutex uiMutex;
    // Tasks for the UI thread are only queued here, under a lock because other threads may post
    // them. They run when this thread calls drainUi.
    Executor executor(
        [&](Executor::Task task) {
            std::lock_guard lock(uiMutex);
            uiTasks.push_back(std::move(task));
        },
        1);
    const auto drainUi = [&] {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(uiMutex);
                if (uiTasks.empty())
                    return;
                // The task is moved out and the lock released before it runs, so a task that posts
                // another one doesn't deadlock. The loop then picks up the new one too.
                task = std::move(uiTasks.front());
                uiTasks.pop_front();
            }
            task();
        }
    };
    auto backend = std::make_shared<rtc::LoopbackBackend>();
    auto space = backend->space("loopback://bench");
    std::vector<std::shared_ptr<rtc::LoopbackPeer>> peers;
    for (int v = 0; v < kVoices; ++v) {
        peers.push_back(space->addParticipant("person-" + std::to_string(100 + v), "P"));
        peers.back()->publishMic(false);
    }
    std::vector<std::shared_ptr<Voice>> voices;
    // The callback below needs the room, which is built from the callbacks. It captures this
    // pointer by reference, and the pointer is set before connect() can lead to a track.
    RtcRoom* roomPtr = nullptr;
    RtcRoom::Callbacks callbacks;
    callbacks.trackPlayable = [&](const std::string& identity) {
        auto voice = rig.stage.addVoice(identity, false);
        // The vector has no lock, so this callback has to run on the thread that drains the UI
        // queue and reads the vector.
        voices.push_back(voice);
        roomPtr->attachVoice(identity, voice);
    };
    auto room =
        std::make_unique<RtcRoom>(executor, callbacks, RtcRoom::Options{backend, std::chrono::seconds(3)});
    roomPtr = room.get();
    room->connect("loopback://bench", rtc::loopbackToken("me", "Me"), {});
    while (voices.size() < kVoices) {
        drainUi();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Every reader is open once a frame fed now reaches its voice.
    const auto allHeard = [&] {
        for (const auto& voice : voices)
            if (voice->peak.load() <= 0.0f)
                return false;
        return true;
    };
    // A frame fed before a reader opened is lost, so one not heard within 50 ms is fed again.
    const auto feedAll = [&](int offset) {
        // A peak left from the previous block would count as heard at once, so all are cleared
        // before the frame is fed.
        for (auto& voice : voices)
            voice->peak.store(0.0f);
        const auto frame = speech(offset);
        for (;;) {
            for (auto& peer : peers)
                peer->feed(frame);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            // This wait is inside the timed loop, whose figure is CPU time, so it sleeps between
            // checks and doesn't spin.
            while (!allHeard() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            if (allHeard())
                return;
        }
    };
    // Gets every reader open before timing starts, so the retries for lost frames stay out of the
    // result.
    feedAll(0);
    int offset = 0;
    for (auto _ : state) {
        offset += kInFrames;
        feedAll(offset);
        rig.pull();
    }
    reportPerVoice(state);
    // Closing the room may post UI tasks, which are run here while the voices and the stage still
    // exist.
    room.reset();
    drainUi();
}
// Work done on other threads counts only with the process's CPU time; the default is that of the
// benchmark's own thread.
BENCHMARK(BM_RoomVoicesThroughReaders)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_ConvertIntoStage(benchmark::State& state) {
    StageRig rig;
    if (!rig.ok) {
        state.SkipWithError("the stage did not start");
        return;
    }
    std::vector<std::shared_ptr<Voice>> voices;
    // One converter for each voice, since convert() leaves the frame and channel counts of its
    // last result in the converter, where push() reads them.
    std::vector<FrameConverter> converters(kVoices);
    for (int v = 0; v < kVoices; ++v)
        voices.push_back(rig.stage.addVoice("person-" + std::to_string(100 + v), false));
    // Made ahead of the loop so the sines aren't timed.
    std::vector<rtc::AudioFrame> frames;
    for (int k = 0; k < 16; ++k)
        frames.push_back(speech(k * kInFrames));
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& frame = frames[k++ % frames.size()];
        for (int v = 0; v < kVoices; ++v) {
            const auto& out = converters[v].convert(frame);
            voices[v]->push(out.data(), static_cast<uint32_t>(converters[v].frames),
                            static_cast<uint32_t>(converters[v].channels));
        }
        rig.pull();
    }
    reportPerVoice(state);
}
BENCHMARK(BM_ConvertIntoStage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
