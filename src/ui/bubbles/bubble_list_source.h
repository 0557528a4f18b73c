#pragma once
// The rows of every list of bubbles: the member's, the invitations, browsing and search.

#include "kit/list_source.h"
#include "platform/clock.h"
#include "sdk/models/bubble.h"

#include <vector>

namespace sonvela::ui {

class BubbleListSource final : public kit::ListSource {
public:
    std::size_t count() const override { return items.size(); }
    std::string key(std::size_t row) const override { return items[row].public_id; }
    /// The spoken row, with the age of the last post as of now.
    wxString text(std::size_t row) const override;
    wxString steadyText(std::size_t row) const override;
    /// Bubble, Members, Owner.
    wxString cellText(std::size_t row, std::size_t column) const override;

    std::vector<sdk::models::Bubble> items;
    /// The rows are invitations, and say so.
    bool invited = false;
    /// Where "now" comes from for the ages; the system clock unless a test pins it.
    const platform::Clock* clock = &platform::systemClock();
};

/// "Bubble" 240, "Members" 110, "Owner" 160.
std::vector<kit::ListColumn> bubbleListColumns();

} // namespace sonvela::ui
