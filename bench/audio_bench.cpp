// Decoding ten minutes of a voxlet with the speed at 1.5x through sonic, reported as a real-time
// factor: audio seconds per CPU second ("rtf"; the goal is above 100). And how long an interface
// sound's play takes while the sound server holds the output's open ("max_ms"; the goal is under 10).
#include "audio/sound_player.h"
#include "audio/stream_decoder.h"
#include "platform/audio/audio_device.h"

#include "audio/ffmpeg_fixture.h"
#include "audio/opus_fixture.h"
#include "audio/wav_fixture.h"

#include <benchmark/benchmark.h>
#include <sonic.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace sonvela;

std::string fixture(const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() / ("sonvela-audio-bench-" + name);
    if (!std::filesystem::exists(path)) {
        const bool ok = name.ends_with(".opus")
                            ? test::writeSineOpus(path.string(), 600, 440)
                            : test::writeSineCompressed(path.string(), "libmp3lame", 600, 440) ||
                                  test::writeSineCompressed(path.string(), "aac", 600, 440);
        if (!ok)
            return {};
    }
    return path.string();
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void decodeAtSpeed(benchmark::State& state, const std::string& name) {
    const std::string path = fixture(name);
    if (path.empty()) {
        state.SkipWithError("no encoder for the fixture");
        return;
    }
    double audioSeconds = 0, cpu = 0;
    for (auto _ : state) {
        const double begin = cpuSeconds();
        auto decoder = audio::StreamDecoder::create(path);
        std::string error;
        if (!decoder->open(path, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const int ch = int(decoder->channels());
        sonicStream sonic = sonicCreateStream(int(decoder->sampleRate()), ch);
        sonicSetSpeed(sonic, 1.5f);
        std::vector<float> in(4096 * size_t(ch)), out(16384 * size_t(ch));
        size_t frames = 0, n;
        while ((n = decoder->read(in.data(), 4096)) > 0) {
            frames += n;
            sonicWriteFloatToStream(sonic, in.data(), int(n));
            while (sonicReadFloatFromStream(sonic, out.data(), 16384) > 0) {
            }
        }
        sonicFlushStream(sonic);
        while (sonicReadFloatFromStream(sonic, out.data(), 16384) > 0) {
        }
        sonicDestroyStream(sonic);
        audioSeconds += double(frames) / decoder->sampleRate();
        cpu += cpuSeconds() - begin;
    }
    state.counters["rtf"] = cpu > 0 ? audioSeconds / cpu : 0;
}

void BM_Opus10MinutesAt1_5(benchmark::State& state) {
    decodeAtSpeed(state, "10min.opus");
}
void BM_Mp3_10MinutesAt1_5(benchmark::State& state) {
    decodeAtSpeed(state, "10min.mp3");
}

// Each iteration is one 200 ms cue played while the output's open is held, as a stalled sound
// server holds it; the first one also starts the player's thread.
void BM_InterfaceSoundWhileTheOutputOpens(benchmark::State& state) {
    sv_audio_set_backend("manual");
    sv_audio_manual_hold_opens(1);
    auto player = audio::SoundPlayer::create();
    const auto cue = test::levelWav(0.3f, 9600);
    double longest = 0, first = -1;
    for (auto _ : state) {
        auto bytes = cue;
        const auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(player->play(std::move(bytes), 0.8f));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (first < 0)
            first = ms;
        longest = std::max(longest, ms);
    }
    state.counters["first_ms"] = first;
    state.counters["max_ms"] = longest;
    state.counters["held_opens"] = sv_audio_manual_held_opens();
    sv_audio_manual_hold_opens(0);
}

BENCHMARK(BM_InterfaceSoundWhileTheOutputOpens)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_Opus10MinutesAt1_5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Mp3_10MinutesAt1_5)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
