// 10,000 "game.view" publications of a 100-cell board, each read, applied by a table session and
// laid out as the table screen does on every render (zone plan and board grid): time per update.
#include "../tests/games/game_fakes.h"
#include "games/layout_geometry.h"
#include "games/table_session.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace sonvela;
using namespace sonvela::games;
using nlohmann::json;

namespace {

// Both the number of updates prepared and the fixed iteration count, so each update is published
// exactly once.
constexpr int kUpdates = 10000;
constexpr const char* kChannel = "game:bench";

// The step makes successive boards differ: at step 0 the X stands on cells 0, 7, 14 and so on, at
// step 1 on 6, 13, 20. The turn passes between the seats on each step. Cells 90 and 99 have a
// token but an empty target, as 11 cells on would leave the board.
json boardView(int step) {
    json pieces = json::array();
    for (int i = 0; i < 100; ++i)
        pieces.push_back({{"id", "c" + std::to_string(i)},
                          {"kind", "cell"},
                          {"label", "Square " + std::to_string(i + 1)},
                          {"face", (i + step) % 7 == 0 ? "X" : ""},
                          {"value", i},
                          {"token", i % 9 == 0 ? "L" + std::to_string(i) : ""},
                          {"to", i % 9 == 0 && i + 11 < 100 ? "c" + std::to_string(i + 11) : ""},
                          {"selectable", true}});
    return {{"status", "active"},
            {"seats",
             {{{"seat", 1}, {"name", "River"}, {"is_you", true}, {"is_turn", step % 2 == 0}},
              {{"seat", 2}, {"name", "Mina"}, {"is_turn", step % 2 == 1}}}},
            {"zones", {{{"id", "board"}, {"layout", "board"}, {"pieces", pieces}}}},
            {"actions", {{{"id", "move"}, {"kind", "choose_option"}, {"constraints", {{"zone", "board"}}}}}}};
}

void BM_GameViewUpdate(benchmark::State& state) {
    std::vector<json> updates;
    updates.reserve(kUpdates);
    // Built ahead so that making the JSON isn't timed. The opening state below has seq 1, so these
    // run without a gap from 2 to 10001.
    for (int i = 0; i < kUpdates; ++i)
        updates.push_back({{"type", "game.view"},
                           {"table_id", "bench"},
                           {"seq", i + 2},
                           {"view", boardView(i)},
                           {"events", {{{"type", "move"}, {"text", "River moved."}, {"cue", "play"}}}}});

    testing::FakeRequests requests;
    testing::FakeLive live;
    TableSession session(requests, live, "bench");
    // Must come before answerData, which answers the request at index 0.
    session.start(std::chrono::seconds(0));
    requests.answerData(0, json{{"channel", kChannel}, {"seq", 1}, {"view", boardView(0)}});
    const auto layout = readTableLayout(
        json{{"zones", {{"board", {{"board", {{"fold", 10}, {"links", {{"L0", "ladder"}}}}}}}}}});
    std::size_t cells = 0;
    auto connection = session.updated.connect([&](const TableSession::Update&) {
        const auto& view = session.tableState().view;
        const auto plan = planZones(view, layout, {{"board", true}});
        // The view has a single zone, the board, so front() is the zone that the plan's layout
        // belongs to.
        const auto grid = layoutBoard(view.zones.front(), plan.layouts.at("board").board);
        cells += grid.cells.size();
    });

    std::size_t next = 0;
    for (auto _ : state) {
        live.publish(kChannel, updates[next++ % updates.size()]);
        benchmark::DoNotOptimize(cells);
    }
    state.SetItemsProcessed(state.iterations());
    // Update 9999 carries seq 10001, which is kUpdates + 1. The check holds only when the loop
    // runs through the whole list.
    if (session.tableState().seq != static_cast<std::int64_t>(kUpdates + 1))
        state.SkipWithError("not every update was applied");
}

} // namespace

// Without the fixed count the library would choose its own number of rounds, and the final seq
// check would fail.
BENCHMARK(BM_GameViewUpdate)->Iterations(kUpdates)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
