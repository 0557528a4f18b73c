// Opening a virtual list over many rows and moving End then Home, under a real display (Xvfb), for
// both backends at 1,000, 100,000 and 1,000,000 rows. rss_open_kb is the resident growth read while
// the list is open (the most any turn reached), heap_open_kb the memory allocated and not yet freed
// at that moment (glib's slices go through malloc here, so it counts GTK's too; unlike the resident
// size it does not depend on what earlier runs left in the allocator). The list keeps no per-row
// copies of its own: what grows with the rows is only what the native control keeps (GtkTreeView's
// record of each row, about 56 bytes, made when the model is set or reset).
//
// BM_TickOverAStandingList is the shared tick over a shown list of 200 or 2,000 rows (the most a list
// follows row by row) whose ages all read otherwise at every tick, the worst a tick meets: the list
// reads each row's text, compares and tells the control of every row.
//
// BM_DecodeDeclaredHugeWebp decodes a 28-byte WebP that declares 16383 x 16383 pixels (and would
// decode): peak_rss_growth_kb is the growth of the process's peak resident size, so it runs first.

#include "kit/crafted_pictures.h"
#include "kit/passing_time.h"
#include "kit/pictures/letter_avatar.h"
#include "kit/virtual_list.h"
#include "wx_bench_main.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class Rows final : public kit::ListSource {
public:
    explicit Rows(std::size_t n) : m_n(n) {}
    std::size_t count() const override { return m_n; }
    std::string key(std::size_t row) const override { return std::to_string(row); }
    wxString text(std::size_t row) const override {
        return wxString::Format("Voxlet %zu, 3 minutes ago", row);
    }
    wxString cellText(std::size_t row, std::size_t) const override { return text(row); }

private:
    std::size_t m_n;
};

// Rows whose ages all move on by a minute at every tick.
class AgingRows final : public kit::ListSource {
public:
    explicit AgingRows(std::size_t n) : m_n(n) {}
    std::size_t count() const override { return m_n; }
    std::string key(std::size_t row) const override { return std::to_string(row); }
    wxString text(std::size_t row) const override {
        return wxString::Format("Voxlet %zu by Mina Castellanos, %d minutes ago, 2 comments", row, minutes);
    }
    wxString cellText(std::size_t row, std::size_t) const override { return text(row); }
    wxString steadyText(std::size_t row) const override { return wxString::Format("Voxlet %zu", row); }
    int minutes = 2;

private:
    std::size_t m_n;
};

long rssKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

long heapKb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

void pump() {
    wxTheApp->ProcessPendingEvents();
    if (auto* loop = wxEventLoopBase::GetActive()) {
        while (loop->Pending())
            loop->Dispatch();
    }
    wxTheApp->ProcessIdle();
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_DecodeDeclaredHugeWebp(benchmark::State& state) {
    const std::string bytes = sonvela::test::solidLosslessWebp(16383, 16383);
    const long before = peakRssKb();
    for (auto _ : state)
        benchmark::DoNotOptimize(sonvela::ui::decodePhoto(bytes, 96).size);
    state.counters["peak_rss_growth_kb"] = static_cast<double>(peakRssKb() - before);
}
BENCHMARK(BM_DecodeDeclaredHugeWebp)->Unit(benchmark::kMicrosecond);

void BM_OpenAndMoveEndHome(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const int backend = static_cast<int>(state.range(1));
    state.SetLabel(backend == kit::kListCtrlBackend ? "list control" : "data view");
    Rows source(rows);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(480, 360));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->Show();
    pump();
    const long before = rssKb();
    const long heapBefore = heapKb();
    long open = 0;
    long heap = 0;
    for (auto _ : state) {
        kit::VirtualListOptions options;
        options.name = "Voxlets";
        options.backend = backend;
        kit::VirtualList list(frame, source, std::move(options));
        frame->GetSizer()->Add(list.window(), 1, wxEXPAND);
        frame->Layout();
        pump();
        list.select(rows - 1);
        pump();
        list.select(0);
        pump();
        benchmark::DoNotOptimize(list.selection());
        open = std::max(open, rssKb() - before); // while the list still exists
        heap = std::max(heap, heapKb() - heapBefore);
    }
    state.counters["rss_open_kb"] = static_cast<double>(open);
    state.counters["heap_open_kb"] = static_cast<double>(heap);
    frame->Destroy();
    pump();
}
void BM_TickOverAStandingList(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    AgingRows source(rows);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(480, 360));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->Show();
    {
        kit::VirtualList list(frame, source, {.name = "Latest"});
        frame->GetSizer()->Add(list.window(), 1, wxEXPAND);
        frame->Layout();
        list.focus();
        list.select(rows / 2);
        pump();
        for (auto _ : state) {
            ++source.minutes;
            kit::timePassed().emit();
            pump();
        }
        benchmark::DoNotOptimize(list.selection());
    }
    frame->Destroy();
    pump();
}
BENCHMARK(BM_TickOverAStandingList)->Arg(200)->Arg(2000)->ArgNames({"rows"})->Unit(benchmark::kMillisecond);

BENCHMARK(BM_OpenAndMoveEndHome)
    ->ArgsProduct({{1000, 100000, 1000000}, {kit::kListCtrlBackend, kit::kDataViewBackend}})
    ->ArgNames({"rows", "backend"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // glib reads this before main, so it is set for a fresh start of this program: heap_open_kb then
    // sees GTK's slices.
    if (!std::getenv("G_SLICE")) {
        setenv("G_SLICE", "always-malloc", 1);
        execv("/proc/self/exe", argv);
    }
    return runWxBenchmarks(argc, argv);
}
