/*
 * Runs Google Benchmark between wxEntryStart and wxEntryCleanup, inside a scope that deactivates
 * and destroys the event loop before OnExit.
 */
#include "wx_bench_main.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

namespace {

class BenchApp final : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

int runWxBenchmarks(int argc, char** argv) {
    wxApp::SetInstance(new BenchApp());
    // CallOnInit runs only after wxEntryStart succeeds, as wxTheApp needs a started library.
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
