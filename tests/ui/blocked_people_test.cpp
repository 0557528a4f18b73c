// The blocked people as the settings page pages through them: repeats dropped, the offset moved
// down after an unblock so nobody is skipped, and when moving onto a row asks for more.

#include "ui/settings/blocked_people.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonvela::ui::settings {
namespace {

std::vector<sdk::models::Profile> people(int from, int to) {
    std::vector<sdk::models::Profile> out;
    for (int i = from; i <= to; ++i) {
        sdk::models::Profile p;
        p.id = "p" + std::to_string(i);
        p.username = "user" + std::to_string(i);
        out.push_back(p);
    }
    return out;
}

TEST(BlockedPeople, PagesOf50AskForMoreOnlyFromTheLastRowWhileSomeAreLeft) {
    BlockedPeople list;
    EXPECT_EQ(list.status(), "You haven't blocked anyone.");
    EXPECT_EQ(list.take(people(1, 50), 0, 51, true), 50u);
    EXPECT_EQ(list.status(), "51 people blocked.");
    struct Case {
        std::size_t row;
        bool loading;
        bool more;
    };
    for (const Case c : {Case{48, false, false}, Case{49, true, false}, Case{49, false, true}})
        EXPECT_EQ(list.wantsMore(c.row, c.loading), c.more) << c.row << " " << c.loading;
    // The list shifted on the service: person 50 comes again with the new one.
    EXPECT_EQ(list.take(people(50, 51), 50, 51, false), 1u);
    EXPECT_EQ(list.rows().size(), 51u);
    EXPECT_EQ(list.rows().back().id, "p51");
    EXPECT_FALSE(list.wantsMore(50, false)) << "all 51 are shown";
    EXPECT_EQ(list.status(), "51 people blocked.") << "the service's count";

    BlockedPeople exactly;
    exactly.take(people(1, 50), 0, 50, true);
    EXPECT_FALSE(exactly.wantsMore(49, false));
}

TEST(BlockedPeople, AnUnblockMovesTheTotalAndTheNextOffsetDown) {
    BlockedPeople list;
    list.take(people(1, 50), 0, 51, true);
    EXPECT_TRUE(list.remove("p3"));
    EXPECT_EQ(list.total(), 50);
    EXPECT_EQ(list.nextOffset(), 49) << "the next page starts one lower";
    EXPECT_FALSE(list.remove("p3")) << "already gone: nothing changes";
    EXPECT_EQ(list.total(), 50);

    BlockedPeople one;
    one.take(people(1, 1), 0, 1, true);
    EXPECT_TRUE(one.remove("p1"));
    EXPECT_EQ(one.status(), "You haven't blocked anyone.");
    EXPECT_EQ(one.total(), 0);

    BlockedPeople fresh;
    fresh.take(people(1, 50), 0, 60, true);
    fresh.take(people(51, 60), 50, 60, false);
    EXPECT_EQ(fresh.take(people(1, 5), 0, 5, true), 5u) << "F5 starts again from the first page";
    EXPECT_EQ(fresh.rows().size(), 5u);
    EXPECT_EQ(fresh.nextOffset(), 50);
}

} // namespace
} // namespace sonvela::ui::settings
