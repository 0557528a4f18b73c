#pragma once
// How a list's rows went from one set of keys to the next, told as rows taken out and put in, so that
// the control is told only of what changed: a row that stays where it was keeps its place and the
// accessible a screen reader holds of it, and the focused row is never made anew while it is there.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kit {

struct RowPlan {
    /// Rows of the old list that go, by their old place, last first (each removal leaves the places
    /// of the rows before it as they were).
    std::vector<std::size_t> removed;
    /// Rows of the new list that come, by their new place, first first; once the removals are done
    /// each goes in at its own place.
    std::vector<std::size_t> inserted;
    /// Rows that stay: (old place, new place).
    std::vector<std::pair<std::size_t, std::size_t>> kept;
};

/// The plan from `before` to `after`, keeping as many rows as can stay in their order, and always the
/// row `keep` (an old place: the focused row) when it is still there. Empty when the lists cannot be
/// matched row for row (a key twice in either), or when no row stays: the list is then told anew.
std::optional<RowPlan> planRows(const std::vector<std::string>& before, const std::vector<std::string>& after,
                                std::optional<std::size_t> keep);

} // namespace kit
