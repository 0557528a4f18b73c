// The local service's start on a kept database: a new one (the seed written in), the sample seed
// kept, and the seed with 10,000 voxlets more kept; each opens the folder (lock, database, tables),
// reads the state back, and starts and stops the servers (no media server). `change_10k` is one
// kept change (a comment posted) with the 10,000 voxlets there.

#include "fakeservice/data_store.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_folder.h"
#include "fakeservice/state_tables.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <stdexcept>

namespace {

using namespace sonvela;
using namespace sonvela::fakeservice;
using json = nlohmann::json;

constexpr int kManyVoxlets = 10000;

// One timed pass from opening the folder to stopping the servers. `fresh` chooses between a new
// database and the one already there. A failure throws, so a broken start cannot be counted as a
// quick one.
void startAndStop(const std::filesystem::path& folder, bool fresh) {
    auto keeping = keepInFolder(folder, fresh);
    if (!keeping)
        throw std::runtime_error(keeping.error().message);
    // Reads through `keeping`, so it has to come before the move into the service below.
    auto seed =
        keptOrSeeded(keeping.value(), test::sampleSeedFile().string(), std::chrono::system_clock::now());
    if (!seed)
        throw std::runtime_error(seed.error().message);
    // The service takes over both the opened folder and the state. They go away with it on return,
    // which lets the next pass open the same folder again.
    FakeService service(std::move(keeping).value(), std::move(seed).value());
    if (!service.start({}))
        throw std::runtime_error("no start");
    service.stop();
}

/// A folder whose database holds the seed and `extra` voxlets more.
void fill(const std::filesystem::path& folder, int extra) {
    // Held only until this function returns, so a benchmark can open the folder itself afterwards.
    auto keeping = keepInFolder(folder, true);
    if (!keeping)
        throw std::runtime_error(keeping.error().message);
    auto seed =
        keptOrSeeded(keeping.value(), test::sampleSeedFile().string(), std::chrono::system_clock::now());
    if (!seed)
        throw std::runtime_error(seed.error().message);
    json data = seed.value().data;
    // A copy, not a reference: the loop below grows the same array, and a reallocation would leave
    // a reference dangling.
    const json author = data["voxlets"][0]["author"];
    for (int i = 0; i < extra; ++i)
        data["voxlets"].push_back(json{{"public_id", "vx-bulk-" + std::to_string(i)},
                                       {"author", author},
                                       {"title", "Voxlet number " + std::to_string(i)},
                                       {"duration_seconds", 30},
                                       {"created_at", "2026-12-01T10:00:00.000000+00:00"},
                                       {"comment_count", 0},
                                       {"reaction_counts", json::object()},
                                       {"status", "published"},
                                       {"visibility", "public"}});
    // Writes the whole state in one go, the seed's voxlets and the added ones together. With
    // `extra` 0 that is the seed unchanged; with 10,000 the added ids run from vx-bulk-0 to
    // vx-bulk-9999.
    if (auto kept = keeping.value().tables->keep(data); !kept)
        throw std::runtime_error(kept.error().message);
}

// Each pass uses the same path, so from the second one on the folder already exists, and `true` is
// what asks for a new database.
void BM_StartNew(benchmark::State& state) {
    test::TempDir dir;
    for (auto _ : state)
        startAndStop(dir.path() / "kept", true);
}
BENCHMARK(BM_StartNew)->Unit(benchmark::kMillisecond);

void BM_StartKeptSeed(benchmark::State& state) {
    test::TempDir dir;
    // Filled before the loop, so writing the seed is not part of the measured time.
    fill(dir.path() / "kept", 0);
    for (auto _ : state)
        startAndStop(dir.path() / "kept", false);
}
BENCHMARK(BM_StartKeptSeed)->Unit(benchmark::kMillisecond);

// Does the same as BM_StartKeptSeed but with the larger database, so the difference between the
// two results is the cost of the added voxlets.
void BM_StartKept10k(benchmark::State& state) {
    test::TempDir dir;
    fill(dir.path() / "kept", kManyVoxlets);
    for (auto _ : state)
        startAndStop(dir.path() / "kept", false);
}
BENCHMARK(BM_StartKept10k)->Unit(benchmark::kMillisecond);

void BM_Change10k(benchmark::State& state) {
    test::TempDir dir;
    fill(dir.path() / "kept", kManyVoxlets);
    auto keeping = keepInFolder(dir.path() / "kept", false);
    auto seed =
        keptOrSeeded(keeping.value(), test::sampleSeedFile().string(), std::chrono::system_clock::now());
    // Only the tables move into the store. The rest of `keeping` stays in this scope and outlives
    // the store, which is declared later and so destroyed first.
    DataStore store(std::move(seed).value().data, std::move(keeping.value().tables));
    int n = 0;
    for (auto _ : state)
        store.with([&](json& data) {
            // The id uses `n` before the increment and the count below uses it after: the first
            // pass adds cm-bench-0 and sets the count to 1. Ids stay unique over the run, while
            // the comments grow by one each pass.
            data["comments"].push_back(json{{"public_id", "cm-bench-" + std::to_string(n++)},
                                            {"voxlet_public_id", "vx-bulk-5"},
                                            {"content", {{"type", "text"}, {"text", "A comment"}}}});
            data["voxlets"][5]["comment_count"] = n;
        });
}
BENCHMARK(BM_Change10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
