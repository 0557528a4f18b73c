#pragma once
// The rows of the games page, apart from its window: the member's own tables and the catalogue,
// read leniently from their replies, and the label of each row.

#include "games/table_records.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace sonvela::ui {

/// One of the member's own tables: its summary and where it is ("in the book club conversation").
struct MineTable {
    games::TableSummary summary;
    std::string place; ///< first ASCII letter lower-cased
};

/// "1 player", "4 players", "2 to 4 players".
std::string playerCountText(int fewest, int most);
/// "Hearts, in the book club conversation, not started yet".
std::string mineTableLabel(const MineTable& table);
/// "Hearts, 2 to 4 players. Avoid the hearts."; the name falls back to the key.
std::string catalogueLabel(const nlohmann::json& entry);
/// The objects of the payload's "tables"; anything else is skipped.
std::vector<MineTable> readMineTables(const nlohmann::json& payload);
/// The objects of the payload's "games", whole.
std::vector<nlohmann::json> readCatalogue(const nlohmann::json& payload);

} // namespace sonvela::ui
