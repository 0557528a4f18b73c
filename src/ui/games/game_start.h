#pragma once
// What starting a game asks and sends, apart from its dialogs: the catalogue rows that several
// people can play, the bot counts offered for a solo table, the bodies of POST /games/tables and
// the sentence a failed table request speaks.

#include "core/result.h"
#include "games/venue_table.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sonvela::ui {

/// The members of a catalogue entry the screens read.
struct CatalogueEntry {
    std::string key;
    std::string name;
    std::int32_t minSeats = 1;
    std::int32_t maxSeats = 1;
};

/// Reads an entry leniently: wrong types read as missing.
CatalogueEntry readCatalogueEntry(const nlohmann::json& entry);

/// "Chess, 2 players" or "Chess, 2 to 4 players".
std::string playerCountLabel(const CatalogueEntry& entry);

/// The games of a catalogue payload that two or more can play, with their row labels.
struct VenueGameChoices {
    std::vector<CatalogueEntry> entries;
    std::vector<std::string> rows;
};
VenueGameChoices venueGameChoices(const nlohmann::json& cataloguePayload);

/// The bot counts offered for a game, their rows and the row chosen at first.
struct BotChoices {
    std::int32_t lowest = 0;
    std::vector<std::string> rows;
    std::size_t selected = 0;
};
BotChoices botChoices(std::int32_t minSeats, std::int32_t maxSeats);

/// The rows of the "When to play" question; the second makes the pace live.
std::vector<std::string> paceRows();

/// The body of a venue table: the hangout form when the place has a hangout id, else the
/// conversation form with "pace" (which a hangout never sends).
nlohmann::json venueTableBody(const std::string& gameKey, const games::VenueTable::Place& place, bool live);
/// The body of a solo table with that many steady bots.
nlohmann::json soloTableBody(const std::string& gameKey, std::int32_t bots);

/// The server's sentence for a refusal (HTTP 400 to 499), else the general retry sentence.
std::string tableFailureText(const Error& error);

} // namespace sonvela::ui
