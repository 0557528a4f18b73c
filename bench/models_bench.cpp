// Reading a 1 MB public-feed page into typed records, beside parsing the same body alone. The typed
// read should cost at most the parse again (a ratio of 2 or less).

#include "sdk/models/feed.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace sonvela::sdk::models;
using nlohmann::json;

// A page shaped like the service's: every voxlet with its author, zone, counts and progress.
std::string feedBody(std::size_t targetBytes) {
    // Adds voxlets until their own text reaches the target, so the body ends a little above it:
    // the last voxlet may overshoot, and the envelope around the items isn't counted.
    const char* reactions[] = {"like", "love", "laugh", "wow", "sad", "clap"};
    json items = json::array();
    std::size_t size = 0;
    for (int i = 0; size < targetBytes; ++i) {
        const std::string n = std::to_string(i);
        json counts = json::object();
        // One to six kinds of reaction. For i = 8 there are three: like 16, love 19 and laugh 22.
        for (int r = 0; r < 1 + i % 6; ++r)
            counts[reactions[r]] = (i * 7 + r * 3) % 40;
        // Values vary with i but keep their shape. The id is padded to twelve digits, so 42 ends
        // in 000000000042, and the day stays between 1 and 9 so that the fixed zero before it
        // gives a valid date.
        json voxlet = {
            {"author",
             {{"avatar_url", "https://img.example.net/avatars/u" + n + ".webp"},
              {"bio", "Field recordings, late-night voice notes and the odd song about trains."},
              {"created_at", "2025-03-14T09:26:53.589Z"},
              {"full_name", "Member Number " + n},
              {"id", "a1b2c3d4-0000-4000-8000-" + std::string(12 - n.size(), '0') + n},
              {"pronouns", "they/them"},
              {"require_follow_approval", i % 5 == 0},
              {"username", "member_" + n},
              {"who_can_message", "followers"}}},
            {"comment_count", i % 17},
            {"comments_closed", false},
            {"content_type", {{"key", "talk"}, {"label", "Talk"}, {"description", "Spoken word"}}},
            {"created_at", "2026-11-0" + std::to_string(1 + i % 9) + "T12:34:56.000Z"},
            {"description", "A short description of voxlet " + n + " with a few words about what it holds."},
            {"duration_seconds", 30 + i % 270},
            {"has_commented", i % 3 == 0},
            {"is_ai", false},
            {"is_bookmarked", i % 4 == 0},
            {"is_explicit", i % 11 == 0},
            {"is_saved", i % 4 == 0},
            {"listen_progress", {{"completed", i % 2 == 0}, {"last_position_seconds", (i % 50) * 1.25}}},
            {"my_reaction_type_name", reactions[i % 6]},
            {"public_id", "vx" + n},
            {"reaction_counts", counts},
            {"slug", "voxlet-" + n},
            {"status", "published"},
            {"title", "Voxlet title number " + n},
            {"updated_at", "2026-11-09T08:00:00.000Z"},
            {"visibility", "public"},
            {"zone",
             {{"allowedContentTypes",
               json::array({{{"key", "talk"}, {"label", "Talk"}}, {{"key", "music"}, {"label", "Music"}}})},
              {"can_post", true},
              {"name", "Everyday"},
              {"slug", "everyday"}}}};
        // Measured before the move below empties the voxlet; the extra byte is the comma between
        // items.
        size += voxlet.dump().size() + 1;
        items.push_back(std::move(voxlet));
    }
    return json{{"data", {{"has_more", true}, {"items", items}, {"next_cursor", "eyJvZmZzZXQiOjI1fQ"}}},
                {"success", true}}
        .dump();
}

// Built on the first call and kept, so both benchmarks read the same bytes. main() prints the size
// first, which keeps the building out of the timings.
const std::string& body() {
    static const std::string text = feedBody(1 << 20);
    return text;
}

void BM_ParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        // The value is destroyed within the iteration, so freeing the tree is timed here as it is
        // in the typed case.
        auto value = json::parse(body());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_ParseAndReadRecords(benchmark::State& state) {
    for (auto _ : state) {
        // This time includes the parse. A ratio of 2 therefore means that turning the tree into
        // records costs as much as parsing did.
        auto page = json::parse(body()).get<GetPublicFeedResponse>();
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_ParseAndReadRecords)->Unit(benchmark::kMillisecond);

// Keeps each run's mean time per iteration so main can print the ratio after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Aggregates such as the mean over repetitions are skipped. With repetitions each run
    // overwrites the one before it, so the last one stays. The base class still prints the table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Gives 0 for a benchmark that didn't run, for instance one left out by a filter.
    double time(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("public feed body: %zu bytes, %zu voxlets\n", body().size(),
                json::parse(body())["data"]["items"].size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the reported ones exactly. An argument or a fixed iteration count added
    // to a benchmark extends its name, and the lookup would then give 0.
    const double parse = reporter.time("BM_ParseOnly");
    const double typed = reporter.time("BM_ParseAndReadRecords");
    // Both must have run, which also keeps the division from a zero. With 8 ms alone and 14 ms
    // typed the ratio is 1.75.
    if (parse > 0 && typed > 0)
        std::printf("parse alone: %.3f ms, parse and typed read: %.3f ms, ratio %.2f (target 2.00 or less)\n",
                    parse, typed, typed / parse);
    benchmark::Shutdown();
    return 0;
}
