// A conversation of 10,000 messages read back as 400 older pages of 25, then 50 live messages
// merged at its end, and the rows a list shows (20 at a time) worded again. No display needed.

#include "ui/conversations/message_list_source.h"
#include "ui/conversations/message_rules.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using sonvela::sdk::models::Message;
using sonvela::ui::MessagePage;

constexpr std::int64_t kTotal = 10000;
constexpr std::int64_t kPage = 25;
constexpr std::size_t kShownRows = 20;

Message message(std::int64_t id) {
    Message m;
    m.id = id;
    m.conversation_id = 101;
    m.created_at = "2024-05-01T12:00:00Z";
    m.sender.id = id % 3 == 0 ? "me" : "u-" + std::to_string(id % 7);
    m.sender.username = "member" + std::to_string(id % 7);
    if (id % 10 == 0) {
        m.content.type = "audio";
        m.content.duration_seconds = id % 90;
    } else {
        m.content.type = "text";
        m.content.text = "Message number " + std::to_string(id) + " about the lighthouse chapter";
    }
    return m;
}

// The service's page before `olderThan`, newest first.
std::vector<Message> pageBefore(std::int64_t olderThan) {
    std::vector<Message> page;
    for (std::int64_t id = olderThan - 1; id >= olderThan - kPage && id >= 1; --id)
        page.push_back(message(id));
    return page;
}

// Each iteration loads the whole history page by page; the counter is the time per page.
void BM_OlderPages(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Message> rows;
        sonvela::ui::mergeMessagePage(rows, MessagePage::First, pageBefore(kTotal + 1));
        for (std::int64_t oldest = kTotal + 1 - kPage; oldest > 1; oldest -= kPage)
            sonvela::ui::mergeMessagePage(rows, MessagePage::Older, pageBefore(oldest));
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != static_cast<std::size_t>(kTotal))
            state.SkipWithError("the history did not load whole");
    }
    state.counters["per_page"] =
        benchmark::Counter(static_cast<double>(kTotal / kPage),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OlderPages)->Unit(benchmark::kMillisecond);

// 50 live messages, each merged into the 10,000 rows (with one repeat each, as the post's answer
// and its event both bring it); the counter is the time per merge.
void BM_LiveMerges(benchmark::State& state) {
    std::vector<Message> history;
    sonvela::ui::mergeMessagePage(history, MessagePage::First, {});
    for (std::int64_t id = 1; id <= kTotal; ++id)
        history.push_back(message(id));
    for (auto _ : state) {
        state.PauseTiming();
        auto rows = history;
        state.ResumeTiming();
        for (std::int64_t id = kTotal + 1; id <= kTotal + 50; ++id) {
            benchmark::DoNotOptimize(sonvela::ui::appendNewMessages(rows, {message(id)}));
            benchmark::DoNotOptimize(sonvela::ui::appendNewMessages(rows, {message(id)}));
        }
    }
    state.counters["per_merge"] =
        benchmark::Counter(100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LiveMerges)->Unit(benchmark::kMillisecond);

// The rows a list shows, worded again as the list repaints them: label and three cells.
void BM_ShownRows(benchmark::State& state) {
    sonvela::ui::MessageListSource source;
    source.myUserId = "me";
    for (std::int64_t id = 1; id <= kTotal + 50; ++id)
        source.messages.push_back(message(id));
    const std::size_t first = source.count() - kShownRows;
    for (auto _ : state)
        for (std::size_t row = first; row < source.count(); ++row) {
            benchmark::DoNotOptimize(source.rowLabel(row));
            for (std::size_t column = 0; column < 3; ++column)
                benchmark::DoNotOptimize(source.cell(row, column));
        }
    state.counters["per_row"] = benchmark::Counter(kShownRows, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShownRows)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
