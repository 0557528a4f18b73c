// One table update's drawing work: relayout and paint of a 100-cell board with ladders, snakes and
// arrows and a 52-card deck, as a table view does for every change, and the whole screen's render
// of such a table (its lists, canvases and buttons). Needs a display: run under xvfb-run.
#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "core/executor.h"
#include "games/table_session.h"
#include "realtime/realtime_service.h"
#include "support/fake_http_transport.h"
#include "support/signed_out_source.h"
#include "ui/games/game_table_view.h"
#include "ui/games/table_canvas_layout.h"
#include "ui/games/table_canvas_paint.h"
#include "ui/games/table_canvas_palette.h"
#include "wx_bench_main.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <nlohmann/json.hpp>

#include <chrono>

namespace {

using namespace sonvela;

/// Every seventh cell starts a link ten cells on or back: ladders, snakes and plain links in turn.
constexpr int kLinkEvery = 7;

// The quotient by 7 picks the letter and the cell's own index makes the token unique: 3 gives L3,
// 10 gives S10, 17 gives W17, and 24 starts again with L24.
std::string linkToken(int i) {
    static const char* kinds[] = {"L", "S", "W"};
    return std::string(kinds[(i / kLinkEvery) % 3]) + std::to_string(i);
}

// The same quotient as in linkToken decides the direction, so only S cells lead back: 10 goes to
// 0, while 3 goes to 13 and 17 to 27. A target off the board gives -1, which callers must test
// before they build an id from it.
int linkTarget(int i) {
    const int to = (i / kLinkEvery) % 3 == 1 ? i - 10 : i + 10;
    return to < 0 || to > 99 ? -1 : to;
}

// Builds by hand the scene that tableState describes as JSON. The two must change together, or the
// layout benches and the full render stop measuring the same board.
ui::ZoneScene boardZone() {
    ui::ZoneScene zone;
    zone.zone.label = "Board";
    zone.layout.arrange = games::Arrange::board;
    games::BoardLayout board;
    board.fold = 10;
    board.captionValue = true;
    for (int i = 0; i < 100; ++i) {
        games::Piece cell;
        cell.id = "c" + std::to_string(i);
        cell.kind = "square";
        cell.value = i + 1;
        cell.face = "Square " + std::to_string(i + 1);
        // Remainder 3 selects cells 3, 10, 17 and so on up to 94, which is 14 links. The last is a
        // snake to 84, so all of these targets lie on the board.
        if (i % kLinkEvery == 3 && linkTarget(i) >= 0) {
            cell.token = linkToken(i);
            cell.to = "c" + std::to_string(linkTarget(i));
            // The kind is read back from the token's first letter, so the letters in linkToken and
            // the tests here belong together.
            board.links[cell.token] = cell.token[0] == 'L'   ? games::LinkKind::ladder
                                      : cell.token[0] == 'S' ? games::LinkKind::snake
                                                             : games::LinkKind::plain;
        }
        if (i == 0)
            cell.seats = {1, 2};
        zone.zone.pieces.push_back(cell);
    }
    // Assigned after the loop, because the links are collected in it.
    zone.layout.board = board;
    zone.strip = {2, true, true, false, false, {}};
    return zone;
}

// Four suits of 13 ranks give the 52 cards, each with its rank and suit as both id and value, such
// as 10H.
ui::ZoneScene deckZone() {
    ui::ZoneScene zone;
    zone.zone.label = "Deck";
    zone.layout.arrange = games::Arrange::spread;
    const char* ranks[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
    // A std::string rather than the bare literal: a loop over the literal would also visit its
    // closing zero character and add 13 cards of a fifth suit.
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

// Scenes, palette and bitmap are made before the timed loop, so a round pays for layout and paint
// alone.
void BM_TableUpdate(benchmark::State& state) {
    const auto board = boardZone();
    const auto deck = deckZone();
    const auto palette = ui::TablePalette::make(false, false);
    const int width = 900;
    wxBitmap bitmap(width, 1600, 24);
    // Declared after the bitmap it draws into, so it is destroyed first and lets go of the bitmap
    // while that still exists.
    wxMemoryDC dc(bitmap);
    const auto measure = ui::dcMeasure(dc, 1.0);
    for (auto _ : state) {
        for (const auto* zone : {&board, &deck}) {
            const auto laid = ui::layoutCanvas(measure, ui::TableCanvasKind::Zone, width, *zone, 0, {});
            ui::CanvasPicture picture;
            // The picture holds pointers to the layout and the zone, so both must outlive the
            // paint call below.
            picture.laid = &laid;
            picture.zone = zone;
            ui::paintTableCanvas(dc, wxSize(width, laid.height), measure, palette, picture);
            benchmark::DoNotOptimize(laid.targets.data());
        }
    }
}
BENCHMARK(BM_TableUpdate)->Unit(benchmark::kMillisecond);

void BM_TableRelayoutOnly(benchmark::State& state) {
    const auto board = boardZone();
    const auto deck = deckZone();
    // Text is measured through a device context with a bitmap selected, but nothing is painted
    // here, so one pixel is enough.
    wxBitmap bitmap(1, 1);
    wxMemoryDC dc(bitmap);
    const auto measure = ui::dcMeasure(dc, 1.0);
    for (auto _ : state)
        for (const auto* zone : {&board, &deck})
            benchmark::DoNotOptimize(ui::layoutCanvas(measure, ui::TableCanvasKind::Zone, 900, *zone, 0, {}));
}
BENCHMARK(BM_TableRelayoutOnly)->Unit(benchmark::kMicrosecond);

/// A table state with the same two zones, as the server would send it.
nlohmann::json tableState() {
    using nlohmann::json;
    json board = json::array();
    json links = json::object();
    for (int i = 0; i < 100; ++i) {
        json cell = {{"id", "c" + std::to_string(i)},
                     {"kind", "square"},
                     {"label", "Square " + std::to_string(i + 1)},
                     {"value", i + 1},
                     {"face", "Square " + std::to_string(i + 1)}};
        if (i % kLinkEvery == 3 && linkTarget(i) >= 0) {
            const std::string token = linkToken(i);
            cell["token"] = token;
            cell["to"] = "c" + std::to_string(linkTarget(i));
            // The first letter decides as in boardZone, here with the words of the JSON form: L3
            // becomes ladder, S10 snake and W17 current.
            links[token] = token[0] == 'L' ? "ladder" : token[0] == 'S' ? "snake" : "current";
        }
        if (i == 0)
            cell["seats"] = {1, 2};
        board.push_back(std::move(cell));
    }
    json deck = json::array();
    const char* ranks[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
    for (char suit : std::string("CDHS"))
        for (const char* rank : ranks) {
            const std::string id = std::string(rank) + suit;
            deck.push_back(
                {{"id", id}, {"kind", "card"}, {"label", id}, {"value", id}, {"selectable", true}});
        }
    // nlohmann::json turns a brace list made up of pairs that start with a string into an object,
    // and other lists into arrays. So prompt becomes an object and seats an array of two objects;
    // a brace pair too few or too many changes the shape without a compile error.
    json view = {{"status", "playing"},
                 {"prompt", {{"key", "play"}, {"text", "Your turn."}, {"focus", true}}},
                 {"seats",
                  {{{"seat", 1}, {"name", "Ana"}, {"is_you", true}, {"label", "Ana"}},
                   {{"seat", 2}, {"name", "Bo"}, {"label", "Bo"}}}},
                 {"info", {{{"id", "round"}, {"label", "Round"}, {"value", "3"}}}},
                 {"zones",
                  {{{"id", "board"}, {"label", "Board"}, {"layout", "board"}, {"pieces", board}},
                   {{"id", "deck"}, {"label", "Deck"}, {"pieces", deck}}}},
                 {"actions",
                  {{{"id", "take"},
                    {"label", "Take"},
                    {"kind", "select_pieces"},
                    {"constraints", {{"zone", "deck"}, {"min", 1}, {"max", 3}}}}}}};
    // The seq must not be 0, since BM_TableViewRenderFull reads 0 as a table that hasn't opened
    // and would wait out its deadline.
    return {{"data",
             {{"table", {{"public_id", "T"}, {"name", "Bench"}, {"venue", {{"type", "solo"}}}}},
              {"seq", 1},
              {"view", view},
              {"layout",
               {{"surface", "felt"},
                {"zones",
                 {{"board",
                   {{"arrange", "board"},
                    {"board", {{"fold", 10}, {"caption", "value"}, {"links", links}}}}}}}}}}}};
}

/// The whole screen of that table rendered again, as after an update that brings a new state.
void BM_TableViewRenderFull(benchmark::State& state) {
    test::FakeHttpTransport transport;
    // Queued before the view exists, so that its first request finds the answer ready.
    transport.respond(200, tableState().dump());
    // Results come back through the application's pending events, so they arrive only while this
    // thread processes events, as the wait loop below does.
    Executor pool([](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 1);
    api::NoTokenSource tokens;
    api::ApiClient api(pool, tokens, transport, api::ApiClient::Config{"https://api.example.com", "k", "c"});
    test::SignedOutSource signIn;
    realtime::RealtimeService realtime(pool, signIn, "wss://127.0.0.1:1/connection/websocket", "0");
    a11y::RecordingAnnouncer announcer;
    app::AppContext context;
    context.announcer = &announcer;
    context.api = &api;
    context.realtime = &realtime;

    // Created with new because wxWidgets deletes windows itself: the frame owns the view, and
    // Destroy at the end disposes of the frame.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 900));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    auto* view = new ui::GameTableView(frame, context, "T", "Bench");
    view->init();
    frame->GetSizer()->Add(view, 1, wxEXPAND);
    frame->Show();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (view->session().tableState().seq == 0 && std::chrono::steady_clock::now() < deadline) {
        wxTheApp->ProcessPendingEvents();
        // GetActive returns null when no event loop is active, so this bench has to run inside
        // one.
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
    }
    if (view->session().tableState().seq == 0) {
        // No early return here, because the teardown below has to run on this path too.
        state.SkipWithError("the table did not open");
    } else {
        for (auto _ : state) {
            benchmark::DoNotOptimize(view->render(true));
            wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI);
            // Paint what the render invalidated now, so every round pays for its own painting.
            frame->Update();
        }
    }
    // The view goes now, while the context, API client and realtime service it was given are still
    // alive. Destroy alone may put off deleting a top-level window until later, when these locals
    // would be gone.
    frame->DestroyChildren();
    frame->Destroy();
    api.shutdown();
    // Runs what is still queued through CallAfter before the locals go out of scope.
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_TableViewRenderFull)->Unit(benchmark::kMillisecond);

} // namespace

// BENCHMARK_MAIN would not do here, since the benches use wxTheApp and an active event loop.
int main(int argc, char** argv) {
    return runWxBenchmarks(argc, argv);
}
