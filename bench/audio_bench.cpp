// Decoding ten minutes of a voxlet with the speed at 1.5x through sonic, reported as a real-time
// factor: audio seconds per CPU second ("rtf"; the goal is above 100).
#include "audio/stream_decoder.h"

#include "audio/ffmpeg_fixture.h"
#include "audio/opus_fixture.h"

#include <benchmark/benchmark.h>
#include <sonic.h>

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

BENCHMARK(BM_Opus10MinutesAt1_5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Mp3_10MinutesAt1_5)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
