// Posting 100k small jobs through the worker pool and back to a UI queue.
#include "core/executor.h"
#include "support/ui_queue.h"

#include <benchmark/benchmark.h>

using namespace sonvela;

static void BM_RunRoundTrip(benchmark::State& state) {
    const int jobs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        test::UiQueue ui;
        // Declared after the queue it posts to, so each round destroys the pool first and the
        // queue last.
        Executor pool(ui.poster(), 3);
        int done = 0;
        for (int i = 0; i < jobs; ++i)
            pool.run(
                CancelToken(), [i] { return Result<int>(i); }, [&](Result<int> r) { done += r.ok(); });
        // A failed result adds 0 to done, so the count then stays short and the wait runs to its
        // 60 seconds.
        ui.runUntil([&] { return done == jobs; }, std::chrono::seconds(60));
        benchmark::DoNotOptimize(done);
    }
    state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(BM_RunRoundTrip)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
