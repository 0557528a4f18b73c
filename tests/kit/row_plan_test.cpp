/*
 * Checks `kit::planRows` by its effect: each expected plan is replayed on the old keys and must
 * give exactly the new ones. The table of small cases also pins how many rows are removed and
 * inserted and that a surviving focused row is among the kept ones. The other tests cover lists
 * that get no plan, and a single move in a long list.
 */
#include "kit/row_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Keys = std::vector<std::string>;

// Plays a plan on `before` as the control would and gives what it ends with.
Keys played(Keys rows, const kit::RowPlan& plan, const Keys& after) {
    // Removed rows are numbered as in the old list, so they must come highest first: erasing row 0
    // before row 2 would shift row 2 to 1.
    for (const auto row : plan.removed)
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(row));
    // Inserted rows are numbered as in `after` and go in ascending, so each lands at its final
    // place; for {d, a, b, c} with d kept, 1, 2, 3 fill in behind it.
    for (const auto row : plan.inserted)
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(row), after[row]);
    return rows;
}

} // namespace

TEST(RowPlan, TellsOnlyWhatCameAndWentAndKeepsTheFocusedRow) {
    struct Case {
        const char* what;
        Keys before;
        Keys after;
        std::optional<std::size_t> focused;
        std::size_t removed;
        std::size_t inserted;
    };
    const Case cases[] = {
        {"nothing changed", {"a", "b", "c"}, {"a", "b", "c"}, 1, 0, 0},
        {"new rows on top", {"a", "b", "c"}, {"x", "y", "a", "b", "c"}, 2, 0, 2},
        {"a row at the end", {"a", "b"}, {"a", "b", "c"}, 1, 0, 1},
        {"a row went", {"a", "b", "c", "d"}, {"a", "c", "d"}, 2, 1, 0},
        {"the focused row went", {"a", "b", "c"}, {"a", "c"}, 1, 1, 0},
        // A conversation that got a message moves to the top; the focused one stays where it is.
        {"another row moved up", {"a", "b", "c", "d"}, {"d", "a", "b", "c"}, 1, 1, 1},
        // The focused row moved: it still stays, and the rows around it move instead.
        {"the focused row moved up", {"a", "b", "c", "d"}, {"d", "a", "b", "c"}, 3, 3, 3},
        {"a swap", {"a", "b"}, {"b", "a"}, 0, 1, 1},
    };
    for (const auto& c : cases) {
        const auto plan = kit::planRows(c.before, c.after, c.focused);
        // Stops the whole test, since the lines below dereference the plan.
        ASSERT_TRUE(plan.has_value()) << c.what;
        EXPECT_EQ(played(c.before, *plan, c.after), c.after) << c.what;
        EXPECT_EQ(plan->removed.size(), c.removed) << c.what;
        EXPECT_EQ(plan->inserted.size(), c.inserted) << c.what;
        // Sorted when read backwards means highest row first, the order `played` relies on.
        EXPECT_TRUE(std::is_sorted(plan->removed.rbegin(), plan->removed.rend())) << c.what;
        // A focused row whose key is gone from `after` cannot be kept, so that case skips the
        // check.
        if (c.focused && std::find(c.after.begin(), c.after.end(), c.before[*c.focused]) != c.after.end()) {
            const bool kept = std::any_of(plan->kept.begin(), plan->kept.end(),
                                          [&](const auto& k) { return k.first == *c.focused; });
            EXPECT_TRUE(kept) << c.what << ": the focused row must stay";
        }
    }
}

TEST(RowPlan, ListsThatCannotBeMatchedRowForRowAreToldAnew) {
    EXPECT_FALSE(kit::planRows({"a", "a"}, {"a"}, 0).has_value()) << "a key twice before";
    EXPECT_FALSE(kit::planRows({"a"}, {"b", "b"}, 0).has_value()) << "a key twice after";
    EXPECT_FALSE(kit::planRows({"a", "b"}, {"c", "d"}, 0).has_value()) << "no row stays";
    EXPECT_FALSE(kit::planRows({}, {"a"}, std::nullopt).has_value());
}

TEST(RowPlan, ARowMovedAmongManyIsOneRemovalAndOneInsertion) {
    Keys before;
    for (int i = 0; i < 500; ++i)
        before.push_back("k" + std::to_string(i));
    Keys after = before;
    // Only the first 301 keys turn: k0 to k299 slip down one, and k301 onwards keep their rows.
    std::rotate(after.begin(), after.begin() + 300, after.begin() + 301); // k300 to the top
    const auto plan = kit::planRows(before, after, 10);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->removed, std::vector<std::size_t>{300});
    EXPECT_EQ(plan->inserted, std::vector<std::size_t>{0});
    EXPECT_EQ(played(before, *plan, after), after);
}
