// Swapping an install of 2,000 files (200 MB) against copying the same tree with cp -a.
// Run by hand: build/bench/apply_bench [--trees=<folder>, default the temporary folder] and the
// usual benchmark options; it prints both times and their ratio at the end.
#include "apply/swapper.h"
#include "swapkeeper/file_system.h"
#include "swapkeeper/workspace.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 100;
constexpr std::size_t kFileBytes = 100 * 1024;
constexpr const char* kId = "00000000000000be";

fs::path g_base;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

fs::path install() {
    return g_base / "app";
}

swapkeeper::Workspace layout() {
    return *swapkeeper::parseWorkspace(install() / ".swapkeeper");
}

void fillTree(const fs::path& root, char seed) {
    std::string bytes(kFileBytes, seed);
    for (int f = 0; f < kFolders; ++f)
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const auto folder = root / ("part" + std::to_string(f));
            fs::create_directories(folder);
            bytes[0] = static_cast<char>(i);
            std::ofstream(folder / ("file" + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
        }
    std::ofstream(root / "app") << "#!/bin/sh\n";
}

// Planning and applying the swap is timed; the undo that readies the next round is not.
void BM_SwapInstall(benchmark::State& state) {
    swapkeeper::LocalFileSystem fsys;
    const auto where = layout();
    for (auto _ : state) {
        swapkeeper::Swapper swapper(fsys, where, kId, {}, [](std::chrono::milliseconds) {}, {});
        const auto start = Clock::now();
        auto moves = swapkeeper::Swapper::plan(fsys, where, kId, {}, "app");
        if (!moves || !swapper.apply(*moves)) {
            state.SkipWithError("swap failed");
            return;
        }
        state.SetIterationTime(seconds(Clock::now() - start));
        if (!swapper.undo(*moves)) {
            state.SkipWithError("undo failed");
            return;
        }
    }
    state.counters["files"] = kFolders * kFilesPerFolder;
}

void BM_CopyTreeWithCp(benchmark::State& state) {
    const auto copy = g_base / "copy";
    const std::string command = "cp -a '" + install().string() + "' '" + copy.string() + "'";
    for (auto _ : state) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp -a failed");
            return;
        }
        state.SetIterationTime(seconds(Clock::now() - start));
        fs::remove_all(copy);
    }
    state.counters["files"] = kFolders * kFilesPerFolder;
}

BENCHMARK(BM_SwapInstall)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_CopyTreeWithCp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Prints as usual and keeps each benchmark's time per iteration for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (!run.error_occurred)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1000.0;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    fs::path trees = fs::temp_directory_path();
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--trees="))
            trees = std::string(arg.substr(8));
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    g_base = trees / ("apply-bench-" + std::to_string(getpid()));
    std::printf("building two trees of %d files (%zu MB each) in %s\n", kFolders * kFilesPerFolder,
                kFolders * kFilesPerFolder * kFileBytes / 1000000, g_base.c_str());
    fillTree(install(), 'o');
    fillTree(swapkeeper::stageRoot(layout(), kId), 'n');

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fs::remove_all(g_base);

    const auto swap = reporter.seconds.find("BM_SwapInstall/iterations:5/manual_time");
    const auto copy = reporter.seconds.find("BM_CopyTreeWithCp/iterations:5/manual_time");
    if (swap == reporter.seconds.end() || copy == reporter.seconds.end()) {
        benchmark::Shutdown();
        return 1;
    }
    std::printf("swap (plan and apply): %.6f s\n", swap->second);
    std::printf("cp -a of the same tree: %.6f s\n", copy->second);
    std::printf("cp -a / swap: %.1fx\n", swap->second > 0 ? copy->second / swap->second : 0.0);
    benchmark::Shutdown();
    return 0;
}
