// The notifications page's intake of pages as it grows to 10,000 rows: 30 a page, with every page
// repeating a few rows of the one before (the service's list shifts while the member reads). The
// time per page must stay flat however many rows are already listed; the run prints it early and late.

#include "ui/notifications/notification_rules.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using sonvela::sdk::models::Notification;
using sonvela::sdk::models::NotificationList;

constexpr std::int64_t kPageSize = 30;
constexpr std::int64_t kRepeats = 5;

NotificationList pageAt(std::int64_t offset) {
    NotificationList page;
    page.total = 20000;
    page.unread_count = 100;
    for (std::int64_t i = offset - kRepeats; i < offset + kPageSize - kRepeats; ++i) {
        Notification n;
        n.id = "n-" + std::to_string(i < 0 ? 0 : i);
        n.type = "reaction";
        n.target.type = "voxlet";
        n.target.id = "vx-" + std::to_string(i);
        n.updated_at = "2026-12-01T10:00:00Z";
        page.items.push_back(std::move(n));
    }
    return page;
}

// Paging from nothing to 10,000 rows. Besides the whole run, the counters give the mean time of one
// page among the first 40 pages and among the last 40, which must be about the same.
void BM_PageToTenThousand(benchmark::State& state) {
    std::vector<NotificationList> pages;
    for (std::int64_t offset = 0; offset < 10000; offset += kPageSize - kRepeats)
        pages.push_back(pageAt(offset));
    const std::size_t stage = 40;
    double first = 0, last = 0;
    for (auto _ : state) {
        sonvela::ui::NotificationRows rows;
        sonvela::ui::NotificationCounts counts;
        std::int64_t offset = 0;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const auto start = std::chrono::steady_clock::now();
            sonvela::ui::takeNotificationPage(rows, pages[p], p == 0, offset, kPageSize, counts);
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            if (p < stage)
                first += took.count();
            else if (p >= pages.size() - stage)
                last += took.count();
            offset += kPageSize;
        }
        benchmark::DoNotOptimize(rows.items.size());
    }
    const double runs = static_cast<double>(state.iterations()) * stage;
    state.counters["pages"] = static_cast<double>(pages.size());
    state.counters["us_per_page_first_40"] = first / runs;
    state.counters["us_per_page_last_40"] = last / runs;
}
BENCHMARK(BM_PageToTenThousand)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
