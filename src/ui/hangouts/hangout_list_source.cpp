/*
 * Turns the live hangouts into list texts: a full sentence per row, or single cells when the list
 * shows columns. Rows past the end give empty text, and ages are measured against the source's
 * clock.
 */
#include "ui/hangouts/hangout_list_source.h"

#include "kit/text_helpers.h"
#include "text/hangout_text.h"
#include "text/voxlet_text.h"

namespace sonvela::ui {

std::string HangoutListSource::key(std::size_t row) const {
    return row < rows.size() ? rows[row].id : std::string();
}

wxString HangoutListSource::text(std::size_t row) const {
    if (row >= rows.size())
        return {};
    return kit::fromUtf8(format::hangoutRowLabel(rows[row], clock->wallNow()));
}

// Uses a fixed moment in place of now, so this text does not change merely because a hangout grows
// older. The raw start time is added so that a different start still makes a different text.
wxString HangoutListSource::steadyText(std::size_t row) const {
    return row < rows.size() ? kit::fromUtf8(format::hangoutRowLabel(rows[row], kit::kSteadyMoment) + "\n" +
                                             rows[row].created_at)
                             : wxString();
}

wxString HangoutListSource::cellText(std::size_t row, std::size_t column) const {
    if (row >= rows.size())
        return {};
    const auto& info = rows[row];
    switch (column) {
    case 0:
        return kit::fromUtf8(format::hangoutTitle(info.title));
    case 1:
        return kit::fromUtf8(format::displayNameOf(info.owner));
    case 2:
        // A start time that can't be parsed leaves the cell empty.
        if (const auto created = format::parseTimestamp(info.created_at))
            return kit::fromUtf8(format::relativeTimeText(*created, clock->wallNow()));
        return {};
    case 3:
        return kit::fromUtf8(format::occupancyText(info.occupancy));
    default:
        return {};
    }
}

std::vector<kit::ListColumn> HangoutListSource::columns() {
    return {{"Hangout", 260}, {"Host", 160}, {"Started", 140}, {"Who's there", 200}};
}

std::string hangoutsStatusText(std::size_t count) {
    if (count == 0)
        return "No live hangouts. Start one with New hangout.";
    return std::to_string(count) + (count == 1 ? " live hangout" : " live hangouts");
}

} // namespace sonvela::ui
