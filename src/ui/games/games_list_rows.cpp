/*
 * Turns the JSON replies behind the games page into rows and labels. The readers copy the usable
 * objects out of an array in payload order, and the label functions make one line of text from
 * each result; no state is kept between calls.
 */
#include "ui/games/games_list_rows.h"

#include "games/json_access.h"

namespace sonvela::ui {

std::string playerCountText(int fewest, int most) {
    if (fewest == most)
        return std::to_string(fewest) + (fewest == 1 ? " player" : " players");
    return std::to_string(fewest) + " to " + std::to_string(most) + " players";
}

std::string mineTableLabel(const MineTable& table) {
    std::string label = table.summary.name;
    if (!table.place.empty())
        label += ", " + table.place;
    if (table.summary.status == "lobby")
        label += ", not started yet";
    return label;
}

std::string catalogueLabel(const nlohmann::json& entry) {
    std::string name = games::stringAt(entry, "name");
    // The key stands in only for an absent or non-string name; an empty string stays empty.
    // contains comes first because operator[] on a const object must not be given an absent key.
    if (!entry.contains("name") || !entry["name"].is_string())
        name = games::stringAt(entry, "key");
    return name + ", " +
           playerCountText(games::intAt(entry, "min_seats", 1), games::intAt(entry, "max_seats", 1)) + ". " +
           games::stringAt(entry, "summary");
}

std::vector<MineTable> readMineTables(const nlohmann::json& payload) {
    std::vector<MineTable> tables;
    for (const auto& element : games::arrayAt(payload, "tables")) {
        if (!element.is_object())
            continue;
        MineTable table;
        table.summary = games::readTableSummary(element);
        table.place = games::stringAt(element, "place");
        // The label puts the place after a comma, so "In the club" becomes "in the club".
        if (!table.place.empty() && table.place[0] >= 'A' && table.place[0] <= 'Z')
            table.place[0] = static_cast<char>(table.place[0] - 'A' + 'a');
        tables.push_back(std::move(table));
    }
    return tables;
}

std::vector<nlohmann::json> readCatalogue(const nlohmann::json& payload) {
    std::vector<nlohmann::json> entries;
    for (const auto& element : games::arrayAt(payload, "games"))
        if (element.is_object())
            entries.push_back(element);
    return entries;
}

} // namespace sonvela::ui
