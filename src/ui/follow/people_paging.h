#pragma once
// Paging of the follow lists and the follow requests, without a display. Pages are asked for 25 at
// a time, but the next one starts after the rows the last one brought, so a service that sends
// fewer than asked skips nobody.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sonvela::ui {

/// People asked for per page.
inline constexpr std::int64_t kPeoplePageSize = 25;

struct PeoplePaging {
    std::int64_t total = 0;      ///< the service's count, as last read
    std::int64_t nextOffset = 0; ///< where the next page starts
    bool loading = false;
};

/// Takes one page in: a reset drops the old rows; people already listed (same id) are not added
/// again. Returns how many rows were added. A page of no rows ends the paging, whatever the total
/// says, so a service whose total runs ahead of its rows is not asked again and again.
template <typename Entry>
std::size_t takePage(std::vector<Entry>& entries, const std::vector<Entry>& items, bool reset,
                     std::int64_t offset, std::int64_t total, PeoplePaging& paging) {
    if (reset)
        entries.clear();
    const auto before = entries.size();
    for (const auto& item : items) {
        const bool listed =
            std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == item.id; });
        if (!listed)
            entries.push_back(item);
    }
    paging.nextOffset = offset + static_cast<std::int64_t>(items.size());
    paging.total = items.empty() ? std::min(total, paging.nextOffset) : total;
    return entries.size() - before;
}

/// Whether selecting `row` of `count` rows asks for the next page.
inline bool wantsNextPage(std::size_t row, std::size_t count, const PeoplePaging& paging) {
    return row + 1 >= count && paging.nextOffset < paging.total && !paging.loading;
}

/// Removes an answered request's rows; when any went, the total and the next offset drop by one
/// (never below 0). True when a row went.
template <typename Entry>
bool removeAnswered(std::vector<Entry>& entries, const std::string& id, PeoplePaging& paging) {
    const auto before = entries.size();
    std::erase_if(entries, [&](const Entry& e) { return e.id == id; });
    if (entries.size() == before)
        return false;
    paging.total = std::max<std::int64_t>(0, paging.total - 1);
    paging.nextOffset = std::max<std::int64_t>(0, paging.nextOffset - 1);
    return true;
}

} // namespace sonvela::ui
