// Live events arriving in a long feed: each "voxlet.new" names a voxlet that is not listed, the re-read
// first page brings it ahead of the listed ones, the merge puts it at the front of 10,000 rows and the
// visible rows are rendered again. The per_event counter is the time of one event, merge and render.
// No display is needed: only the list source's texts are made.

#include "context/app_context.h"
#include "realtime/live_events.h"
#include "ui/feeds/feed_events.h"
#include "ui/feeds/feed_merge.h"
#include "ui/voxlets/voxlet_list_source.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using sonvela::sdk::models::Voxlet;
using namespace sonvela::ui;

constexpr std::size_t kRows = 10000;
constexpr int kEvents = 50;
constexpr std::size_t kVisibleRows = 30;

Voxlet makeVoxlet(std::size_t n) {
    Voxlet v;
    v.public_id = "vx-" + std::to_string(n);
    v.title = "Voxlet number " + std::to_string(n);
    v.author.username = "member" + std::to_string(n % 97);
    v.author.full_name = "Member " + std::to_string(n % 97);
    v.duration_seconds = static_cast<std::int64_t>(30 + n % 300);
    v.created_at = "2026-12-01T10:00:00Z";
    v.comment_count = static_cast<std::int64_t>(n % 13);
    v.reaction_counts = std::map<std::string, double>{{"like", double(n % 7)}, {"love", double(n % 3)}};
    return v;
}

void BM_LiveEventsIntoLongFeed(benchmark::State& state) {
    sonvela::app::AppContext context;
    context.reactionTypes = {{std::string("\xF0\x9F\x91\x8D"), "like", std::nullopt},
                             {std::string("\xE2\x9D\xA4"), "love", std::nullopt}};
    VoxletListSource source(context);
    for (std::size_t i = 0; i < kRows; ++i)
        source.items.push_back(makeVoxlet(kRows - i));
    FeedPaging paging{"cursor", true};
    std::size_t next = kRows + 1;
    const ListedUpdate update = [&source](const Voxlet& fresh) { return source.update(fresh); };

    for (auto _ : state) {
        for (int e = 0; e < kEvents; ++e) {
            Voxlet fresh = makeVoxlet(next++);
            const sonvela::realtime::Event event{sonvela::realtime::VoxletNewEvent{fresh.public_id, ""}};
            const auto action = feedEventAction(FeedKind::Latest, "", event);
            if (action.kind != FeedEventAction::MergeNewest || source.find(action.publicId))
                state.SkipWithError("the event should ask for a merge");
            // The re-read first page: the new voxlet, then the newest 24 listed ones.
            FeedPage page;
            page.items.push_back(std::move(fresh));
            page.items.insert(page.items.end(), source.items.begin(), source.items.begin() + 24);
            const auto outcome = mergeNewest(FeedKind::Latest, source.items, paging, page, update);
            benchmark::DoNotOptimize(outcome.inserted);
            for (std::size_t row = 0; row < kVisibleRows; ++row)
                benchmark::DoNotOptimize(source.text(row));
        }
        // Keep the feed at its size for the next round.
        source.items.resize(kRows);
    }
    state.counters["per_event"] = benchmark::Counter(
        double(kEvents), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rows"] = double(source.items.size());
}
BENCHMARK(BM_LiveEventsIntoLongFeed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
