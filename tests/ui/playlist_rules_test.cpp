// The playlist screens' texts and the moves of the playlist page: where a move lands, what is said,
// and that moves go to the service one at a time.

#include "ui/playlists/playlist_rules.h"

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

using sdk::models::Voxlet;

// Fills in public_id alone, because the move tests compare lists by id. The ids keep their given
// order, so an id's place in the braces is its row, counted from 0.
std::vector<Voxlet> voxlets(std::initializer_list<const char*> ids) {
    std::vector<Voxlet> out;
    for (const char* id : ids) {
        Voxlet v;
        v.public_id = id;
        out.push_back(v);
    }
    return out;
}

std::vector<std::string> idsOf(const std::vector<Voxlet>& list) {
    std::vector<std::string> out;
    for (const auto& v : list)
        out.push_back(v.public_id);
    return out;
}

TEST(PlaylistMovesPlan, EdgesAreSpokenAndMovesSwapNeighbours) {
    const auto three = voxlets({"a", "b", "c"});
    struct Case {
        const char* name;
        std::vector<Voxlet> shown;
        // Counted from 0, while the spoken position counts from 1: row 0 moved by 1 lands on row 1
        // and is said as "position 2 of 3".
        std::size_t row;
        int delta;
        std::string sentence; // empty: a plan
        std::vector<std::string> order;
        std::string said;
    };
    const std::vector<Case> cases{
        {"up from the first", three, 0, -1, "Already first", {}, {}},
        {"down from the last", three, 2, 1, "Already last", {}, {}},
        {"alone, up", voxlets({"a"}), 0, -1, "Already first", {}, {}},
        {"alone, down", voxlets({"a"}), 0, 1, "Already last", {}, {}},
        {"down from the first", three, 0, 1, "", {"b", "a", "c"}, "Moved to position 2 of 3"},
        {"up from the last", three, 2, -1, "", {"a", "c", "b"}, "Moved to position 2 of 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planMove(c.shown, c.row, c.delta);
        // planMove answers with either a sentence or a plan. A case that expects the sentence has
        // no order to compare, so it ends here.
        if (!c.sentence.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(plan));
            EXPECT_EQ(std::get<std::string>(plan), c.sentence);
            continue;
        }
        // Asserted before std::get, which throws when the variant holds the other type.
        ASSERT_TRUE(std::holds_alternative<MovePlan>(plan));
        const auto& move = std::get<MovePlan>(plan);
        EXPECT_EQ(idsOf(move.order), c.order);
        // The row is looked up in the list as it was before the move; in the new order the same
        // row holds the neighbour.
        EXPECT_EQ(move.movedId, c.shown[c.row].public_id);
        EXPECT_EQ(movedText(move.target, move.order.size()), c.said);
    }
}

TEST(PlaylistMovesQueue, OnlyOneMoveIsOutAndTheNextWaitsForItsAnswer) {
    PlaylistMoves moves;
    moves.add("b", 1);
    // The same press twice isn't merged into one: after the first take() there is still one
    // waiting.
    moves.add("b", 1);
    const auto first = moves.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->voxletId, "b");
    EXPECT_TRUE(moves.busy());
    EXPECT_FALSE(moves.take()) << "the second press waits while the first is out";
    EXPECT_EQ(moves.waiting(), 1u);

    // The second move is planned from the order the first answer confirmed, so both land.
    auto shown = voxlets({"a", "b", "c", "d"});
    // With b on row 1 and a delta of 1 the order becomes a, c, b, d, which stands for the list
    // after the first answer.
    shown = std::get<MovePlan>(planMove(shown, 1, first->delta)).order;
    // Until finished() is called, take() hands out nothing, even with a move waiting.
    moves.finished();
    const auto second = moves.take();
    ASSERT_TRUE(second);
    // b is on row 2 by now, so the second move takes it to the end. Planned from the old order, it
    // would only give a, c, b, d again.
    EXPECT_EQ(idsOf(std::get<MovePlan>(planMove(shown, 2, second->delta)).order),
              (std::vector<std::string>{"a", "c", "d", "b"}));
    moves.finished();
    EXPECT_FALSE(moves.take());
    EXPECT_FALSE(moves.busy());
}

TEST(PlaylistTexts, RowsStatusAndSummary) {
    sdk::models::Playlist p;
    p.name = " Road trip ";
    p.item_count = 3;
    p.visibility = "unlisted";
    EXPECT_EQ(playlistRowLabel(p), "Road trip, 3 voxlets, Unlisted");
    p.name = "Mix";
    p.item_count = 1;
    p.visibility = "public";
    EXPECT_EQ(playlistRowLabel(p), "Mix, 1 voxlet, Public");
    p.visibility = "friends";
    EXPECT_EQ(playlistRowLabel(p), "Mix, 1 voxlet, friends") << "an unknown visibility is shown as sent";

    EXPECT_EQ(playlistsStatus(1, true), "1 playlist");
    EXPECT_EQ(playlistsStatus(0, true), "No playlists yet. Use New playlist to make one.");
    // With no playlists, the second argument decides whether the hint about New playlist is added.
    EXPECT_EQ(playlistsStatus(0, false), "No playlists");

    EXPECT_EQ(playlistVisibilityIndex("unlisted"), 1);
    EXPECT_EQ(playlistVisibilityIndex("private"), 2);
    EXPECT_EQ(playlistVisibilityIndex("public"), 0);
    // An unknown visibility falls back to index 0, the same as public.
    EXPECT_EQ(playlistVisibilityIndex("other"), 0);

    sdk::models::PlaylistDetail detail;
    detail.playlist.name = " Walks ";
    detail.playlist.visibility = "private";
    detail.playlist.description = "  ";
    // The count comes from the second argument, and a description of spaces alone adds no empty
    // line after the last one.
    EXPECT_EQ(playlistSummary(detail, 0), "Walks\n0 voxlets, Private") << "no owner, a blank description";
    sdk::models::Profile owner;
    owner.username = "river";
    owner.full_name = "River Okafor";
    detail.owner = owner;
    detail.playlist.description = " Long ones. ";
    // The owner's full name is preferred to the username, and the trimmed description follows
    // after an empty line.
    EXPECT_EQ(playlistSummary(detail, 2), "Walks\nBy River Okafor\n2 voxlets, Private\n\nLong ones.");

    p.name = " Mix ";
    EXPECT_EQ(deletePlaylistQuestion(p), "Delete the playlist \"Mix\"? The voxlets in it aren't deleted.");
}

} // namespace
} // namespace sonvela::ui
