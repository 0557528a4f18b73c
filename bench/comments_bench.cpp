// A voxlet with a long discussion: 10,000 comments read as 200 older pages of 50, each merged above
// the loaded ones and the visible rows rendered again, then 50 live comments, each arriving as the
// re-read newest page (the new one and 19 already loaded) whose known comments are left out through
// the id index. The per_page and per_merge counters are the time of one page or one live comment.
// No display is needed: only the list source's texts are made.

#include "context/app_context.h"
#include "ui/comments/comment_list_source.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using sonvela::sdk::models::Comment;
using namespace sonvela::ui;

constexpr int kPages = 200;
constexpr int kPageSize = 50;
constexpr int kLoaded = kPages * kPageSize;
constexpr int kLive = 50;
constexpr int kNewestSize = 20;
constexpr std::size_t kVisibleRows = 30;

Comment makeComment(int n) {
    Comment c;
    c.public_id = "cm-" + std::to_string(n);
    c.voxlet_public_id = "vx-long";
    c.author.id = "u" + std::to_string(n % 211);
    c.author.username = "member" + std::to_string(n % 211);
    c.author.full_name = "Member " + std::to_string(n % 211);
    c.content.type = "text";
    c.content.text = "Comment number " + std::to_string(n) + ", about the crossing and the early bus.";
    c.created_at = "2026-12-01T10:00:00Z";
    c.reaction_counts = {{"like", double(n % 5)}};
    return c;
}

/// The page the service sends behind `olderThan`: newest first, ids counting down.
std::vector<Comment> olderPage(int olderThan) {
    std::vector<Comment> page;
    page.reserve(kPageSize);
    for (int n = olderThan - 1; n >= olderThan - kPageSize; --n)
        page.push_back(makeComment(n));
    return page;
}

void renderVisible(const CommentListSource& source, std::size_t firstRow) {
    for (std::size_t row = firstRow; row < firstRow + kVisibleRows && row < source.count(); ++row)
        benchmark::DoNotOptimize(source.text(row));
}

void BM_OlderPagesIntoLongDiscussion(benchmark::State& state) {
    sonvela::app::AppContext context;
    context.reactionTypes = {{std::string("\xF0\x9F\x91\x8D"), "like", std::nullopt}};
    for (auto _ : state) {
        CommentListSource source(context);
        for (int p = 0; p < kPages; ++p) {
            const std::size_t gained =
                source.comments.mergePage(CommentPage::Older, olderPage(kLoaded - p * kPageSize));
            if (gained != std::size_t(kPageSize))
                state.SkipWithError("every older comment should be new");
            // The reader stays at the top row, where the older page just came in.
            renderVisible(source, 0);
        }
        if (source.count() != std::size_t(kLoaded))
            state.SkipWithError("the discussion should hold every comment");
    }
    state.counters["per_page"] = benchmark::Counter(
        double(kPages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["comments"] = double(kLoaded);
}
BENCHMARK(BM_OlderPagesIntoLongDiscussion)->Unit(benchmark::kMillisecond);

void BM_LiveCommentsIntoLongDiscussion(benchmark::State& state) {
    sonvela::app::AppContext context;
    context.reactionTypes = {{std::string("\xF0\x9F\x91\x8D"), "like", std::nullopt}};
    for (auto _ : state) {
        state.PauseTiming();
        CommentListSource source(context);
        for (int p = 0; p < kPages; ++p)
            source.comments.mergePage(CommentPage::Older, olderPage(kLoaded - p * kPageSize));
        state.ResumeTiming();

        for (int e = 0; e < kLive; ++e) {
            // The newest page as the service sends it (newest first), reversed as the pane does.
            const int newest = kLoaded + e;
            std::vector<Comment> page;
            page.reserve(kNewestSize);
            for (int n = newest; n > newest - kNewestSize; --n)
                page.push_back(makeComment(n));
            std::reverse(page.begin(), page.end());
            const auto added = source.comments.appendNew(std::move(page));
            if (added.size() != 1)
                state.SkipWithError("exactly the live comment should be added");
            // Following the tail: the last rows are drawn again.
            renderVisible(source, source.count() - kVisibleRows);
        }
        benchmark::DoNotOptimize(source.count());
    }
    state.counters["per_merge"] = benchmark::Counter(
        double(kLive), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["comments"] = double(kLoaded + kLive);
}
BENCHMARK(BM_LiveCommentsIntoLongDiscussion)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
