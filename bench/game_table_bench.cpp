// One table update's drawing work: relayout and paint of a 100-cell board and a 52-card deck,
// as a table view does for every change. Needs a display: run under xvfb-run.
#include "ui/games/table_canvas_layout.h"
#include "ui/games/table_canvas_paint.h"
#include "ui/games/table_canvas_palette.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>

namespace {

using namespace sonvela;

ui::ZoneScene boardZone() {
    ui::ZoneScene zone;
    zone.zone.label = "Board";
    zone.layout.arrange = games::Arrange::board;
    zone.layout.board = games::BoardLayout{};
    for (int i = 0; i < 100; ++i) {
        games::Piece cell;
        cell.id = "c" + std::to_string(i);
        cell.kind = "square";
        cell.face = std::to_string(i + 1);
        zone.zone.pieces.push_back(cell);
    }
    zone.strip = {2, true, true, false, false, {}};
    return zone;
}

ui::ZoneScene deckZone() {
    ui::ZoneScene zone;
    zone.zone.label = "Deck";
    zone.layout.arrange = games::Arrange::spread;
    const char* ranks[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
    for (char suit : std::string("CDHS"))
        for (const char* rank : ranks) {
            games::Piece card;
            card.id = std::string(rank) + suit;
            card.kind = "card";
            card.value = card.id;
            card.selectable = true;
            zone.zone.pieces.push_back(card);
        }
    zone.choosing = true;
    zone.strip = {1, true, false, true, false, {}};
    return zone;
}

void BM_TableUpdate(benchmark::State& state) {
    const auto board = boardZone();
    const auto deck = deckZone();
    const auto palette = ui::TablePalette::make(false, false);
    const int width = 900;
    wxBitmap bitmap(width, 1600, 24);
    wxMemoryDC dc(bitmap);
    const auto measure = ui::dcMeasure(dc, 1.0);
    for (auto _ : state) {
        for (const auto* zone : {&board, &deck}) {
            const auto laid = ui::layoutCanvas(measure, ui::TableCanvasKind::Zone, width, *zone, 0, {});
            ui::CanvasPicture picture;
            picture.laid = &laid;
            picture.zone = zone;
            ui::paintTableCanvas(dc, wxSize(width, laid.height), measure, 1.0, palette, picture);
            benchmark::DoNotOptimize(laid.targets.data());
        }
    }
}
BENCHMARK(BM_TableUpdate)->Unit(benchmark::kMillisecond);

void BM_TableRelayoutOnly(benchmark::State& state) {
    const auto board = boardZone();
    const auto deck = deckZone();
    wxBitmap bitmap(1, 1);
    wxMemoryDC dc(bitmap);
    const auto measure = ui::dcMeasure(dc, 1.0);
    for (auto _ : state)
        for (const auto* zone : {&board, &deck})
            benchmark::DoNotOptimize(ui::layoutCanvas(measure, ui::TableCanvasKind::Zone, 900, *zone, 0, {}));
}
BENCHMARK(BM_TableRelayoutOnly)->Unit(benchmark::kMicrosecond);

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
