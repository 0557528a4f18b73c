// The mixer rendering 10 ms blocks at 48 kHz with binaural 3D voices, on the manual-pull device.
// Goal: 32 voices in at most 5 % of one core, that is at most 0.5 ms per 10 ms block; a room (32
// voices, two talking) far less.
#include "platform/audio/audio_device.h"
#include "purlbeam/purlbeam.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 480; // 10 ms

// `talking` of the voices carry a tone, the others digital silence, as a room's listeners mostly do.
void mixVoices(benchmark::State& state, int voices, int talking) {
    sv_audio_set_backend("manual");
    PbConfig cfg{kRate, kBlock, 128, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0};
    if (pb_init(&cfg) != PB_OK) {
        state.SkipWithError("pb_init failed");
        return;
    }
    SvAudioDevice* dev = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
    std::vector<PbHandle> handles(size_t(voices), -1);
    for (int v = 0; v < voices; ++v) {
        const float angle = 6.2831853f * float(v) / float(voices);
        pb_voice_create_3d(4.0f * std::cos(angle), 0.0f, 4.0f * std::sin(angle), 0.8f, 50.0f, 150, 60,
                           &handles[size_t(v)]);
    }
    std::vector<float> chunk(kBlock), silence(kBlock, 0.0f);
    for (uint32_t i = 0; i < kBlock; ++i)
        chunk[i] = 0.2f * std::sin(6.2831853f * 440.0f * float(i) / float(kRate));
    const auto feed = [&](size_t v) { return int(v) < talking ? chunk.data() : silence.data(); };
    std::vector<float> out(2 * kBlock);
    // Prime every voice's jitter ring before measuring.
    for (int i = 0; i < 8; ++i) {
        for (size_t v = 0; v < handles.size(); ++v)
            pb_voice_push(handles[v], feed(v), kBlock);
        sv_audio_manual_pull(dev, out.data(), kBlock);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t v = 0; v < handles.size(); ++v)
            pb_voice_push(handles[v], feed(v), kBlock);
        state.ResumeTiming();
        sv_audio_manual_pull(dev, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["us_per_block"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
    state.counters["us_per_voice"] = benchmark::Counter(
        double(state.iterations()) * voices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
    pb_shutdown();
}

void BM_MixerBinauralVoices(benchmark::State& state) {
    mixVoices(state, int(state.range(0)), int(state.range(0)));
}

// A room: 32 voices, two of them talking.
void BM_MixerBinauralRoom(benchmark::State& state) {
    mixVoices(state, 32, 2);
}

BENCHMARK(BM_MixerBinauralRoom)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK(BM_MixerBinauralVoices)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Arg(64)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
