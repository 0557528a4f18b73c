#pragma once
// The rows of the hangouts list: one sentence per live hangout, in the order the service sent them.

#include "kit/list_source.h"
#include "platform/clock.h"
#include "sdk/models/hangout.h"

#include <vector>

namespace sonvela::ui {

class HangoutListSource final : public kit::ListSource {
public:
    std::size_t count() const override { return rows.size(); }
    std::string key(std::size_t row) const override;
    wxString text(std::size_t row) const override;
    wxString steadyText(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override;

    /// The columns a list built with a header shows.
    static std::vector<kit::ListColumn> columns();

    std::vector<sdk::models::HangoutInfo> rows;
    /// Where "now" comes from for the ages; the system clock unless a test pins it.
    const platform::Clock* clock = &platform::systemClock();
};

/// "1 live hangout", "12 live hangouts", or the hint for an empty list.
std::string hangoutsStatusText(std::size_t count);

} // namespace sonvela::ui
