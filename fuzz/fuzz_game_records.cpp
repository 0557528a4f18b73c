// Feeds arbitrary bytes to the games' readers as a game server's JSON, read under the depth limit
// as the API client and the realtime client read it: a table's state, a view update, the rules, and
// the layout of every zone with its board, its pieces and the sound cues of its events.
#include "fuzz_support.h"

#include "core/json_depth.h"
#include "games/json_access.h"
#include "games/layout_geometry.h"
#include "games/sound_cues.h"
#include "games/table_layout.h"
#include "games/table_records.h"
#include "games/table_view.h"

#include <nlohmann/json.hpp>

namespace {

using namespace sonvela;

void layOut(const games::View& view, const games::TableLayout& layout) {
    std::map<std::string, bool> choose;
    for (const auto& zone : view.zones)
        choose[zone.id] = zone.id.size() % 2 == 0;
    const auto plan = games::planZones(view, layout, choose);
    for (const auto& zone : view.zones) {
        const auto zoneLayout = games::readZoneLayout(layout, zone, games::ZoneArea::table);
        const auto grid = games::layoutBoard(zone, zoneLayout.board);
        (void)games::outsideSlots(grid.outside.size(), grid.columns);
        (void)games::arrangeForHint(zone.layout);
        for (const auto& piece : zone.pieces) {
            (void)games::parseCardToken(piece);
            (void)games::dieFace(piece);
            (void)games::faceLines(piece);
            (void)games::charCount(piece.label);
        }
    }
    for (const auto& seat : view.seats)
        (void)games::seatColour(seat.seat);
    (void)plan;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sonvela::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!jsonDepthWithin(text))
        return 0;
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded())
        return 0;
    const auto& payload = games::payloadData(doc);
    const auto state = games::readTableState(payload);
    const auto layout = games::readTableLayout(state.layout);
    layOut(state.view, layout);
    const auto update = games::readUpdate(payload);
    layOut(update.view, layout);
    for (const auto& line : update.events)
        (void)games::soundForEvent(line, state.sounds,
                                   [](const std::string& name) { return name.size() < 40; });
    (void)games::soundsForUpdate(update.events, state.sounds, [](const std::string&) { return true; });
    (void)games::refusedSound(state.sounds);
    const auto* rules = games::memberAt(payload, "rules");
    (void)games::readRules(rules ? *rules : payload);
    return 0;
}
