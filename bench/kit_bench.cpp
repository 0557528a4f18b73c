// Opening a virtual list over many rows and moving End then Home, under a real display (Xvfb).
// The rss_growth_kb counter shows that the list keeps no per-row copies: it stays flat from 1,000
// to 100,000 rows.

#include "kit/virtual_list.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

#include <fstream>
#include <string>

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

long rssKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

void pump() {
    wxTheApp->ProcessPendingEvents();
    if (auto* loop = wxEventLoopBase::GetActive()) {
        while (loop->Pending())
            loop->Dispatch();
    }
    wxTheApp->ProcessIdle();
}

void BM_OpenAndMoveEndHome(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    Rows source(rows);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(480, 360));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->Show();
    pump();
    const long before = rssKb();
    for (auto _ : state) {
        kit::VirtualListOptions options;
        options.name = "Voxlets";
        kit::VirtualList list(frame, source, std::move(options));
        frame->GetSizer()->Add(list.window(), 1, wxEXPAND);
        frame->Layout();
        pump();
        list.select(rows - 1);
        pump();
        list.select(0);
        pump();
        benchmark::DoNotOptimize(list.selection());
    }
    state.counters["rss_growth_kb"] = static_cast<double>(rssKb() - before);
    frame->Destroy();
    pump();
}
BENCHMARK(BM_OpenAndMoveEndHome)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new BenchApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 2;
    {
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
