#pragma once
// The blocked people as the settings page pages through them, apart from its window: the rows in
// arrival order without repeats, the service's total, the next offset and the status line.

#include "sdk/models/profile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sonvela::ui::settings {

class BlockedPeople {
public:
    /// Takes one answered page asked at `offset`; gives the number of rows it added.
    std::size_t take(std::vector<sdk::models::Profile> items, std::int64_t offset, std::int64_t total,
                     bool fresh);
    /// Drops an unblocked person; the total and the next offset move down by one so nobody is skipped.
    bool remove(const std::string& id);
    /// Whether moving onto `row` should fetch the next page.
    bool wantsMore(std::size_t row, bool loading) const;
    /// "51 people blocked." or "You haven't blocked anyone.".
    std::string status() const;

    const std::vector<sdk::models::Profile>& rows() const { return m_rows; }
    std::int64_t total() const { return m_total; }
    std::int64_t nextOffset() const { return m_nextOffset; }

private:
    std::vector<sdk::models::Profile> m_rows;
    std::int64_t m_total = 0;
    std::int64_t m_nextOffset = 0;
};

} // namespace sonvela::ui::settings
