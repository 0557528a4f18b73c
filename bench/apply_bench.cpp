// Swapping an install of 2,000 files (200 MB) against copying the same tree with cp -a.
// Run by hand: build/bench/apply_bench [folder for the trees, default the temporary folder].
#include "apply/swapper.h"
#include "swapkeeper/file_system.h"
#include "swapkeeper/workspace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 100;
constexpr std::size_t kFileBytes = 100 * 1024;
constexpr const char* kId = "00000000000000be";
constexpr int kRounds = 3;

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

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const fs::path base = (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) /
                          ("apply-bench-" + std::to_string(getpid()));
    const auto install = base / "app";
    swapkeeper::LocalFileSystem fsys;
    const auto layout = *swapkeeper::parseWorkspace(install / ".swapkeeper");
    std::printf("building two trees of %d files (%zu MB each) in %s\n", kFolders * kFilesPerFolder,
                kFolders * kFilesPerFolder * kFileBytes / 1000000, base.c_str());
    fillTree(install, 'o');
    fillTree(swapkeeper::stageRoot(layout, kId), 'n');

    std::vector<double> swaps, copies;
    for (int round = 0; round < kRounds; ++round) {
        swapkeeper::Swapper swapper(fsys, layout, kId, {}, [](std::chrono::milliseconds) {}, {});
        const auto start = Clock::now();
        auto moves = swapkeeper::Swapper::plan(fsys, layout, kId, {}, "app");
        if (!moves || !swapper.apply(*moves)) {
            std::fprintf(stderr, "swap failed\n");
            return 1;
        }
        swaps.push_back(seconds(Clock::now() - start));
        if (!swapper.undo(*moves)) {
            std::fprintf(stderr, "undo failed\n");
            return 1;
        }

        const auto copy = base / "copy";
        const std::string command = "cp -a '" + install.string() + "' '" + copy.string() + "'";
        const auto copyStart = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "cp -a failed\n");
            return 1;
        }
        copies.push_back(seconds(Clock::now() - copyStart));
        fs::remove_all(copy);
    }
    const double swap = median(swaps);
    const double copy = median(copies);
    std::printf("swap (plan and apply, median of %d): %.6f s\n", kRounds, swap);
    std::printf("cp -a of the same tree (median of %d): %.6f s\n", kRounds, copy);
    std::printf("cp -a / swap: %.1fx\n", swap > 0 ? copy / swap : 0.0);
    fs::remove_all(base);
    return 0;
}
