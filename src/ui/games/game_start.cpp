/*
 * Turns catalogue JSON into the rows and numbers a start dialog shows, and the answers back into
 * request bodies. readCatalogueEntry feeds both the label and the filter in venueGameChoices,
 * while botChoices works from seat limits alone. Nothing here opens a window, sends a request or
 * keeps state between calls.
 */
#include "ui/games/game_start.h"

#include "games/json_access.h"

#include <algorithm>

namespace sonvela::ui {

CatalogueEntry readCatalogueEntry(const nlohmann::json& entry) {
    CatalogueEntry read;
    read.key = games::stringAt(entry, "key");
    read.name = games::stringAt(entry, "name");
    read.minSeats = games::intAt(entry, "min_seats", 1);
    read.maxSeats = games::intAt(entry, "max_seats", 1);
    return read;
}

std::string playerCountLabel(const CatalogueEntry& entry) {
    std::string label = entry.name + ", " + std::to_string(entry.minSeats);
    if (entry.minSeats != entry.maxSeats)
        label += " to " + std::to_string(entry.maxSeats);
    return label + " players";
}

VenueGameChoices venueGameChoices(const nlohmann::json& cataloguePayload) {
    VenueGameChoices choices;
    for (const auto& element : games::arrayAt(cataloguePayload, "games")) {
        if (!element.is_object())
            continue;
        auto entry = readCatalogueEntry(element);
        // A missing max_seats reads as 1, so such a game is left out as one for a single player.
        // Rows and entries are pushed together below, so a row's index is also its entry's index.
        if (entry.maxSeats < 2)
            continue;
        choices.rows.push_back(playerCountLabel(entry));
        choices.entries.push_back(std::move(entry));
    }
    return choices;
}

BotChoices botChoices(std::int32_t minSeats, std::int32_t maxSeats) {
    BotChoices choices;
    // Counts come from the server: a catalogue of absurd seat numbers must not build a huge list.
    constexpr std::int32_t kMostBots = 64;
    // One seat is the member's own, so seats 2 to 4 offer 1 to 3 bots. The subtraction is done in
    // 64 bits so that the smallest 32-bit value cannot overflow.
    const std::int64_t lowest = std::clamp<std::int64_t>(std::int64_t{minSeats} - 1, 0, kMostBots);
    // Using lowest as the floor keeps at least one row when the limits are reversed: seats 4 to 2
    // give 3 and 3.
    const std::int64_t highest = std::clamp<std::int64_t>(std::int64_t{maxSeats} - 1, lowest, kMostBots);
    choices.lowest = static_cast<std::int32_t>(lowest);
    for (std::int64_t n = lowest; n <= highest; ++n) {
        if (n == 0)
            choices.rows.push_back("No bots, just you");
        else if (n == 1)
            choices.rows.push_back("1 bot");
        else
            choices.rows.push_back(std::to_string(n) + " bots");
    }
    // Three bots are preferred, held within the offered range: for 1 to 3 bots that is row 2, for
    // 0 to 1 it is row 1.
    const std::int64_t wanted = std::min(std::max<std::int64_t>(lowest, 3), highest);
    choices.selected = static_cast<std::size_t>(wanted - lowest);
    return choices;
}

std::vector<std::string> paceRows() {
    return {"Over days, a turn at a time", "Now, together"};
}

nlohmann::json venueTableBody(const std::string& gameKey, const games::VenueTable::Place& place, bool live) {
    nlohmann::json body = {{"game_key", gameKey}, {"renderer", 1}};
    if (!place.hangoutId.empty()) {
        body["venue"] = {{"type", "hangout"}, {"hangout_id", place.hangoutId}};
    } else {
        body["venue"] = {{"type", "conversation"}, {"conversation_id", place.conversationId}};
        body["pace"] = live ? "live" : "async";
    }
    return body;
}

nlohmann::json soloTableBody(const std::string& gameKey, std::int32_t bots) {
    nlohmann::json list = nlohmann::json::array();
    for (std::int32_t i = 0; i < bots; ++i)
        list.push_back({{"skill", "steady"}});
    return {{"game_key", gameKey}, {"renderer", 1}, {"venue", {{"type", "solo"}}}, {"bots", std::move(list)}};
}

std::string tableFailureText(const Error& error) {
    if (error.status >= 400 && error.status <= 499)
        return error.message;
    return "The table could not be opened. Try again.";
}

} // namespace sonvela::ui
