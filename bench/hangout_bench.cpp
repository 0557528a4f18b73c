// Hangout audio per 10 ms block at 48 kHz on the manual-pull device: the stage with 8, 32 and 64
// placed voices pushed and mixed, the microphone pump chain (echo canceller, then the send mix of the
// microphone and two sources), and the two together. "core_pct" is the share of one core the work
// takes per second of audio. Goal: 32 voices plus the pump chain within 15 % of one core.
#include "hangout/echo_canceller.h"
#include "hangout/send_mix.h"
#include "hangout/stage.h"
#include "platform/audio/audio_device.h"
#include "stage_ui.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sonvela::hangout;

constexpr uint32_t kBlock = 480;

std::vector<float> tone(float freq, float amp) {
    std::vector<float> s(kBlock);
    for (uint32_t i = 0; i < kBlock; ++i)
        s[i] = amp * std::sin(6.2831853f * freq * float(i) / 48000.0f);
    return s;
}

void reportCore(benchmark::State& state) {
    // Seconds of audio per CPU second, inverted and in percent: the share of a core.
    state.counters["core_pct"] = benchmark::Counter(
        double(state.iterations()) * 0.01 / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["us_per_block"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}

/// A started stage with placed voices, and the device to pull from.
struct StageRig {
    explicit StageRig(int voices) {
        sv_audio_set_backend("manual");
        ok = !stage.start("", {&EchoCanceller::onOutput, &echo}).has_value() && ui.waitForHrtf(stage);
        device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
        stage.setSpatial(true);
        for (int v = 0; v < voices; ++v)
            people.push_back(stage.addVoice("person-" + std::to_string(100 + v), false));
        out.resize(2 * kBlock);
        for (int i = 0; i < 8; ++i)
            block();
    }
    void block() {
        for (auto& v : people)
            v->push(chunk.data(), kBlock, 1);
        sv_audio_manual_pull(device, out.data(), kBlock);
    }

    EchoCanceller echo;
    sonvela::bench::StageUi ui;
    Stage stage{ui.executor};
    bool ok = false;
    SvAudioDevice* device = nullptr;
    std::vector<std::shared_ptr<Voice>> people;
    std::vector<float> chunk = tone(220.0f, 0.2f);
    std::vector<float> out;
};

/// A source fed by hand.
class HandFed final : public SendMix::Capture {
public:
    std::optional<std::string> open(const std::string&, std::optional<unsigned>) override {
        return std::nullopt;
    }
    int health() const override { return Capturing; }
    std::string failureText() const override { return {}; }
};

/// The pump chain: echo canceller on the microphone chunk, then the send mix with two sources.
struct PumpRig {
    explicit PumpRig(EchoCanceller& ec) : echo(ec) {
        echo.setup();
        echo.enabled.store(true);
        mix.addSource({ExtraInput::Kind::Device, "Line In", 0.8f, true});
        mix.addSource({ExtraInput::Kind::Device, "Second", 0.8f, true});
        mix.setActive(true);
        const auto t = tone(330.0f, 0.3f);
        for (uint32_t i = 0; i < kBlock; ++i) {
            mic[i] = short(t[i] * 20000.0f);
            stereo[2 * i] = stereo[2 * i + 1] = t[i];
        }
    }
    void chunk(bool feedFar) {
        if (feedFar)
            EchoCanceller::onOutput(stereo.data(), kBlock, 2, &echo);
        for (auto* c : sources)
            c->onData(stereo.data(), kBlock);
        work = mic;
        echo.processNear(work.data(), kBlock);
        benchmark::DoNotOptimize(mix.mix(work.data(), kBlock).data());
    }

    EchoCanceller& echo;
    std::vector<HandFed*> sources;
    SendMix mix{2,
                [this](ExtraInput::Kind) {
                    auto c = std::make_unique<HandFed>();
                    sources.push_back(c.get());
                    return c;
                },
                nullptr};
    std::vector<short> mic = std::vector<short>(kBlock);
    std::vector<short> work;
    std::vector<float> stereo = std::vector<float>(2 * kBlock);
};

void BM_StageVoices(benchmark::State& state) {
    StageRig rig(int(state.range(0)));
    if (!rig.ok) {
        state.SkipWithError("the stage didn't start");
        return;
    }
    for (auto _ : state) {
        rig.block();
        benchmark::DoNotOptimize(rig.out.data());
    }
    reportCore(state);
}
BENCHMARK(BM_StageVoices)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_PumpChain(benchmark::State& state) {
    EchoCanceller echo;
    PumpRig rig(echo);
    for (auto _ : state)
        rig.chunk(true);
    reportCore(state);
}
BENCHMARK(BM_PumpChain)->Unit(benchmark::kMicrosecond);

void BM_StageAndPump(benchmark::State& state) {
    StageRig stage(int(state.range(0)));
    if (!stage.ok) {
        state.SkipWithError("the stage didn't start");
        return;
    }
    PumpRig pump(stage.echo);
    for (auto _ : state) {
        stage.block(); // the stage's tap feeds the far end
        pump.chunk(false);
    }
    reportCore(state);
}
BENCHMARK(BM_StageAndPump)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
