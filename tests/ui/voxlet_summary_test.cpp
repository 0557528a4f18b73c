#include "ui/voxlets/voxlet_summary.h"

#include <gtest/gtest.h>

namespace sonvela::test {
namespace {

using sdk::models::Voxlet;

format::TimePoint now() {
    return *format::parseTimestamp("2024-03-05T12:00:00Z");
}

Voxlet base() {
    Voxlet v;
    v.public_id = "v1";
    v.title = "Walk";
    v.author.username = "ana";
    v.author.full_name = "Ana Lima";
    return v;
}

TEST(VoxletSummary, LinesOfATableOfVoxlets) {
    struct Case {
        const char* name;
        Voxlet voxlet;
        std::string text;
    };
    std::vector<Case> cases;
    {
        Voxlet v = base();
        v.bubble = sdk::models::VoxletBubble{"Walkers", "b1"};
        v.created_at = "2024-03-05T09:00:00Z";
        v.duration_seconds = 154;
        v.is_explicit = true;
        v.comment_count = 2;
        v.reaction_counts = std::map<std::string, double>{{"like", 1}, {"love", 2}};
        cases.push_back(
            {"the six-line example", v,
             "Walk\nBy Ana Lima (@ana)\nIn Walkers\nPosted about 3 hours ago, 2:34 long\nExplicit\n"
             "2 comments, 3 reactions"});
    }
    {
        Voxlet v = base();
        v.title = "   ";
        v.author.full_name.reset();
        cases.push_back({"a blank title and no full name", v, "By ana (@ana)\n0 comments, 0 reactions"});
    }
    {
        Voxlet v = base();
        v.bubble = sdk::models::VoxletBubble{" Walkers ", "b1"};
        v.zone = sdk::models::VoxletZone{};
        v.zone->name = "Outdoors";
        v.created_at = "not a time";
        v.duration_seconds = 3725;
        v.is_ai = true;
        v.comment_count = 1;
        v.reaction_counts = std::map<std::string, double>{{"like", 1}};
        cases.push_back(
            {"bubble over zone, a duration alone, AI alone", v,
             "Walk\nBy Ana Lima (@ana)\nIn Walkers\n1:02:05 long\nHas AI content\n1 comment, 1 reaction"});
    }
    {
        Voxlet v = base();
        v.zone = sdk::models::VoxletZone{};
        v.zone->name = "Outdoors";
        v.created_at = "2024-03-05T12:00:05Z"; // the service's clock runs a little ahead
        v.is_explicit = true;
        v.is_ai = true;
        v.reaction_counts = std::map<std::string, double>{{"like", 1.4}, {"love", 1.6}};
        v.comments_closed = true;
        v.listen_progress = sdk::models::ListenProgress{true, 0};
        v.description = "  Birds and a bus.\n";
        cases.push_back({"everything after the counts", v,
                         "Walk\nBy Ana Lima (@ana)\nIn Outdoors\nPosted in less than a minute\n"
                         "Explicit, Has AI content\n0 comments, 3 reactions\nComments are closed\n"
                         "You've listened to this\nBirds and a bus."});
    }
    {
        Voxlet v = base();
        v.description = " \n ";
        v.listen_progress = sdk::models::ListenProgress{false, 10};
        cases.push_back({"a blank description and an unfinished listen", v,
                         "Walk\nBy Ana Lima (@ana)\n0 comments, 0 reactions"});
    }
    {
        Voxlet v;
        v.public_id = "only-the-id";
        cases.push_back({"known only by id", v, "Loading…"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::summaryText(c.voxlet, now()), c.text);
    }
}

} // namespace
} // namespace sonvela::test
