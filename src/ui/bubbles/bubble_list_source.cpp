/*
 * Turns bubbles into list rows: a spoken label, a steady text and three column cells. Rows index
 * the items vector directly, so a row must be below count().
 */
#include "ui/bubbles/bubble_list_source.h"

#include "kit/text_helpers.h"
#include "text/bubble_text.h"
#include "text/voxlet_text.h"

namespace sonvela::ui {

wxString BubbleListSource::text(std::size_t row) const {
    return kit::fromUtf8(format::bubbleRowLabel(items[row], clock->wallNow(), invited));
}

// A fixed moment replaces the clock, so passing time alone does not alter this text; the raw time
// of the newest post is added so that a new post still does.
wxString BubbleListSource::steadyText(std::size_t row) const {
    return kit::fromUtf8(format::bubbleRowLabel(items[row], kit::kSteadyMoment, invited) + "\n" +
                         items[row].newest_post_at.value_or(""));
}

wxString BubbleListSource::cellText(std::size_t row, std::size_t column) const {
    const auto& b = items[row];
    switch (column) {
    case 0:
        return kit::fromUtf8(format::trim(b.name));
    case 1:
        return wxString::Format("%lld", static_cast<long long>(b.member_count));
    default:
        return b.owner ? kit::fromUtf8(format::displayNameOf(*b.owner)) : wxString();
    }
}

std::vector<kit::ListColumn> bubbleListColumns() {
    return {{"Bubble", 240}, {"Members", 110}, {"Owner", 160}};
}

} // namespace sonvela::ui
