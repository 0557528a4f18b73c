/*
 * Tests how a list source turns voxlets into row texts, column cells and keys, with no window
 * involved. Tests put voxlets straight into the source's items, or merge them with append and
 * update, then read the rows back. The wording also depends on state outside the items: the
 * reaction types and playback controller in the shared context, and the clock, which is pinned so
 * that ages stay fixed. The last test runs the real controller over a fake transport to see the
 * playing mark come and go.
 */
#include "ui/voxlets/voxlet_list_source.h"

#include "audio/opus_fixture.h"
#include "support/temp_dir.h"
#include "voxlet_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace sonvela::test {
namespace {

using sdk::models::Voxlet;
using ui::VoxletListSource;

// Fields not set here keep their defaults, which is why short expected texts end in "0 comments, 0
// reactions" and show no length or age.
Voxlet voxlet(std::string id, std::string title = "Walk") {
    Voxlet v;
    v.public_id = std::move(id);
    v.title = std::move(title);
    v.author.username = "ana";
    return v;
}

// Reads through the source and so gives the order on screen, which reversing changes; ids below
// reads the stored order, which it does not.
std::vector<std::string> keys(const VoxletListSource& source) {
    std::vector<std::string> out;
    for (std::size_t row = 0; row < source.count(); ++row)
        out.push_back(source.key(row));
    return out;
}

std::vector<std::string> ids(const std::vector<Voxlet>& items) {
    std::vector<std::string> out;
    for (const auto& v : items)
        out.push_back(v.public_id);
    return out;
}

class VoxletRowsTest : public VoxletFixture {
protected:
    // Without the pinned clock, ages such as "40 minutes ago" would drift with the day the test
    // runs.
    VoxletRowsTest() { source.clock = &clock; }
    VoxletListSource source{context};
};

struct RowCase {
    const char* name;
    Voxlet voxlet;
    std::string text;
    std::vector<std::string> cells;
};

std::vector<RowCase> rowCases() {
    std::vector<RowCase> cases;
    {
        // Spaces and the line break around the title, and those around the bubble name below, are
        // trimmed from both text and cells.
        Voxlet v = voxlet("full", "  Morning walk\n");
        v.author.full_name = "Ana Lima";
        v.bubble = sdk::models::VoxletBubble{" Walkers ", "b1"};
        v.zone = sdk::models::VoxletZone{};
        v.zone->name = "Outdoors";
        // 94 seconds is 1:34, and 11:20 is 40 minutes before the pinned noon.
        v.duration_seconds = 94;
        v.created_at = "2024-03-05T11:20:00Z";
        v.comment_count = 1;
        v.reaction_counts = std::map<std::string, double>{{"love", 4}, {"like", 2}};
        cases.push_back({"bubble wins over zone, offered types in their order",
                         v,
                         "Ana Lima: Morning walk in Walkers, 1:34, 40 minutes ago, 1 comment, 6 reactions, 2 "
                         "👍, 4 ❤️",
                         {"Ana Lima", "Morning walk", "1:34", "40 minutes ago", "1", "6"}});
    }
    {
        Voxlet v = voxlet("bare", "Hi");
        v.author.username = "bo";
        // Not a timestamp, so the age is left out of the text and its cell stays empty, instead of
        // showing the raw string.
        v.created_at = "yesterday";
        cases.push_back({"nothing known: no length, no age, zero counts",
                         v,
                         "bo: Hi, 0 comments, 0 reactions",
                         {"bo", "Hi", "", "", "0", "0"}});
    }
    {
        Voxlet v = voxlet("flags", "Rain");
        v.author.username = "cy";
        // A full name of nothing but spaces counts as missing, so the username is shown.
        v.author.full_name = "   ";
        v.zone = sdk::models::VoxletZone{};
        v.zone->name = "Outdoors";
        // One hour, two minutes and five seconds: 3600 + 120 + 5. The hour brings a third part,
        // and the minutes are then padded to two digits.
        v.duration_seconds = 3725;
        v.created_at = "2024-03-05T09:00:00Z";
        v.is_explicit = true;
        v.is_ai = true;
        v.comment_count = 0;
        // This type is offered without an emoji, so its name stands in for one.
        v.reaction_counts = std::map<std::string, double>{{"hmm", 1}};
        v.listen_progress = sdk::models::ListenProgress{true, 12.0};
        cases.push_back(
            {"zone, flags, a type without emoji, listened",
             v,
             "cy: Rain in Outdoors, 1:02:05, about 3 hours ago, explicit, has AI content, 0 comments, "
             "1 reaction, 1 hmm, listened",
             {"cy", "Rain", "1:02:05", "about 3 hours ago", "0", "1"}});
    }
    {
        Voxlet v = voxlet("unoffered", "Wave");
        v.created_at = "2024-03-05T11:59:50Z";
        // 1.4 rounds to 1 and 1.6 to 2, giving a total of 3. The wave is in that total but gets no
        // entry of its own, as the context does not offer that type.
        v.reaction_counts = std::map<std::string, double>{{"wave", 1.4}, {"like", 1.6}};
        // Progress alone adds nothing: "listened" needs the first field to be true, as in the case
        // before.
        v.listen_progress = sdk::models::ListenProgress{false, 3.0};
        cases.push_back({"counts rounded one by one; unoffered types count but are not listed",
                         v,
                         "ana: Wave, less than a minute ago, 0 comments, 3 reactions, 2 👍",
                         {"ana", "Wave", "", "less than a minute ago", "0", "3"}});
    }
    return cases;
}

TEST_F(VoxletRowsTest, RowTextsAndCellsOfATableOfVoxlets) {
    for (const auto& c : rowCases()) {
        SCOPED_TRACE(c.name);
        source.items = {c.voxlet};
        EXPECT_EQ(source.text(0).utf8_string(), c.text);
        EXPECT_EQ(source.rowLabel(c.voxlet), c.text);
        for (std::size_t column = 0; column < c.cells.size(); ++column)
            EXPECT_EQ(source.cellText(0, column).utf8_string(), c.cells[column]) << "column " << column;
        // Columns run from 0 to 5; an index past them gives an empty string, not a failure.
        EXPECT_EQ(source.cellText(0, 6), "");
        EXPECT_EQ(source.cellText(0, 99), "");
    }
}

TEST_F(VoxletRowsTest, WithoutReactionTypesTheSummaryIsLeftOut) {
    // The source already exists by now, so this also shows that it reads the types from the
    // context when asked. The total does not need them and stays.
    context.reactionTypes.clear();
    Voxlet v = voxlet("x");
    v.reaction_counts = std::map<std::string, double>{{"like", 2}};
    source.items = {v};
    EXPECT_EQ(source.text(0).utf8_string(), "ana: Walk, 0 comments, 2 reactions");
}

TEST_F(VoxletRowsTest, TheColumnSet) {
    const auto columns = VoxletListSource::columns();
    // Stops here on a mismatch, because the loop indexes the expected list by the same count.
    ASSERT_EQ(columns.size(), 6u);
    const std::vector<std::pair<const char*, int>> expected = {{"Author", 140},  {"Title", 320},
                                                               {"Length", 70},   {"Posted", 130},
                                                               {"Comments", 80}, {"Reactions", 80}};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].title, expected[i].first);
        EXPECT_EQ(columns[i].width, expected[i].second);
    }
}

// Reversing changes how a row finds its item, not the items: with three of them, row 0 reads item
// 2 and row 2 reads item 0.
TEST_F(VoxletRowsTest, ReversedRowsReadTheItemsFromTheEnd) {
    source.items = {voxlet("A", "First"), voxlet("B", "Second"), voxlet("C", "Third")};
    EXPECT_EQ(keys(source), (std::vector<std::string>{"A", "B", "C"}));
    source.reversed = true;
    EXPECT_EQ(keys(source), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(source.cellText(0, 1), "Third");
    EXPECT_EQ(source.text(2).utf8_string(), "ana: First, 0 comments, 0 reactions");

    // Appending still adds at the end of the items, so new voxlets show at the top when reversed.
    source.append({voxlet("D", "Fourth")});
    EXPECT_EQ(ids(source.items), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(source.key(0), "D");
}

TEST_F(VoxletRowsTest, AppendMergesPagesWithoutRepeats) {
    struct Case {
        const char* name;
        std::vector<std::string> listed;
        std::vector<std::string> batch;
        std::vector<std::string> after;
    };
    // A voxlet is skipped if its id is listed or came earlier in the same batch. In the last case
    // C is added, A is skipped and B is added, giving A, C, B.
    const std::vector<Case> cases = {
        {"into an empty list", {}, {"A", "B"}, {"A", "B"}},
        {"all listed adds nothing", {"A", "B"}, {"B", "A"}, {"A", "B"}},
        {"a batch repeating a voxlet adds it once", {}, {"X", "Y", "X"}, {"X", "Y"}},
        {"new ones after the listed, in batch order", {"A"}, {"C", "A", "B"}, {"A", "C", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source.items.clear();
        for (const auto& id : c.listed)
            source.items.push_back(voxlet(id));
        std::vector<Voxlet> batch;
        for (const auto& id : c.batch)
            batch.push_back(voxlet(id, "from the batch"));
        source.append(batch);
        EXPECT_EQ(ids(source.items), c.after);
    }
    // A listed voxlet keeps its older content.
    source.items = {voxlet("A", "old")};
    source.append({voxlet("A", "new")});
    EXPECT_EQ(source.items[0].title, "old");
}

TEST_F(VoxletRowsTest, FindAndUpdate) {
    source.items = {voxlet("A"), voxlet("B")};
    ASSERT_NE(source.find("B"), nullptr);
    // The pointer leads into the items themselves, not to a copy, so it is good only until the
    // vector grows or is replaced.
    EXPECT_EQ(source.find("B"), &source.items[1]);
    EXPECT_EQ(source.find("Z"), nullptr);

    // An unknown id is turned away, never added: update changes rows, and append is what brings
    // new ones.
    EXPECT_FALSE(source.update(voxlet("Z", "stranger")));
    EXPECT_EQ(ids(source.items), (std::vector<std::string>{"A", "B"}));

    Voxlet commented = voxlet("B");
    commented.comment_count = 4;
    EXPECT_TRUE(source.update(commented));
    EXPECT_EQ(source.items[1].comment_count, 4);

    Voxlet described = commented;
    described.description = "only the description changed";
    // The result tells whether the row would look different, not whether the voxlet was found. The
    // description is stored, but no row text or cell shows it, so the answer is false.
    EXPECT_FALSE(source.update(described));
    EXPECT_EQ(source.items[1].description, "only the description changed");
    EXPECT_EQ(ids(source.items), (std::vector<std::string>{"A", "B"}));
}

// The fixture puts no picture cache into the context; callers must then expect a null image list
// and an index of -1.
TEST_F(VoxletRowsTest, WithoutAPictureCacheThereAreNoPictures) {
    source.items = {voxlet("A")};
    EXPECT_EQ(source.images(), nullptr);
    EXPECT_EQ(source.imageIndex(0), -1);
}

TEST_F(VoxletRowsTest, ThePlayingVoxletIsMarkedOnlyWhileItPlaysOrPauses) {
    TempDir dir;
    const std::string clip = (dir.path() / "clip.opus").string();
    ASSERT_TRUE(writeSineOpus(clip, 5.0, 440));
    // The signed address is simply the path of the clip, so the player opens a local file. Other
    // requests get an empty object. The path is captured by value because the handler is kept and
    // called later.
    http.onRequest([clip](const http::HttpRequest& r) -> Result<http::HttpResponse> {
        if (r.url.find("/audio") != std::string::npos)
            return http::HttpResponse{
                200,
                {},
                nlohmann::json{{"success", true}, {"data", {{"signedUrl", clip}, {"variant", "opus"}}}}
                    .dump(),
                r.url};
        return http::HttpResponse{200, {}, "{}", r.url};
    });
    source.items = {voxlet("A", " Walk "), voxlet("B", "Other")};
    controller.play(source.items[0]);
    // The reply has to pass through the UI queue, which nothing has drained since play was called.
    EXPECT_EQ(source.cellText(0, 1), "Walk") << "no mark while the audio is still on its way";
    // Uses poll, not until, because playback moves on outside the queue, and ticks the controller
    // on each pass.
    ASSERT_TRUE(poll([&] {
        controller.tick();
        return controller.stateOf("A") == 2;
    }));
    EXPECT_EQ(source.cellText(0, 1), "Walk (playing)");
    EXPECT_EQ(source.text(0).utf8_string(), "ana: Walk, 0 comments, 0 reactions, playing");
    EXPECT_EQ(source.cellText(1, 1), "Other");
    EXPECT_EQ(source.text(1).utf8_string(), "ana: Other, 0 comments, 0 reactions");

    // Pausing and stopping show in the row as soon as the call returns, with no tick or queue run
    // between.
    controller.togglePause();
    EXPECT_EQ(source.cellText(0, 1), "Walk (paused)");
    EXPECT_EQ(source.text(0).utf8_string(), "ana: Walk, 0 comments, 0 reactions, paused");
    controller.stop();
    EXPECT_EQ(source.cellText(0, 1), "Walk");
}

} // namespace
} // namespace sonvela::test
