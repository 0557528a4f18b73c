/*
 * Keeps the rows and the paging position in step as pages arrive and people are unblocked.
 */
#include "ui/settings/blocked_people.h"

#include "sdk/requests/settings_requests.h"
#include "text/time_text.h"

#include <algorithm>

namespace sonvela::ui::settings {

std::size_t BlockedPeople::take(std::vector<sdk::models::Profile> items, std::int64_t offset,
                                std::int64_t total, bool fresh) {
    const std::size_t before = fresh ? 0 : m_rows.size();
    if (fresh)
        m_rows.clear();
    for (auto& profile : items) {
        // The list can shift on the service between pages: someone already shown stays once.
        const bool shown = std::any_of(m_rows.begin(), m_rows.end(),
                                       [&profile](const auto& row) { return row.id == profile.id; });
        if (!shown)
            m_rows.push_back(std::move(profile));
    }
    m_total = std::max<std::int64_t>(total, 0);
    // Advances by the page size, not by the rows added, so a page full of repeats is not requested
    // again.
    m_nextOffset = offset + sdk::kBlocksPageSize;
    return m_rows.size() - before;
}

bool BlockedPeople::remove(const std::string& id) {
    const auto removed = std::erase_if(m_rows, [&id](const auto& row) { return row.id == id; });
    if (removed == 0)
        return false;
    if (m_total > 0)
        --m_total;
    if (m_nextOffset > 0)
        --m_nextOffset;
    return true;
}

// With 51 blocked and 50 to a page, row 49 asks for more since 50 < 51; after the second page the
// offset is 100 and paging ends. Unblocking someone after the first page gives 49 < 50, so the
// next request starts at 49.
bool BlockedPeople::wantsMore(std::size_t row, bool loading) const {
    return row + 1 >= m_rows.size() && m_nextOffset < m_total && !loading;
}

std::string BlockedPeople::status() const {
    if (m_total > 0)
        return format::peopleCount(m_total) + " blocked.";
    return "You haven't blocked anyone.";
}

} // namespace sonvela::ui::settings
