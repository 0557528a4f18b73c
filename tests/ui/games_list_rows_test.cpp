// The games page's rows without a display: own tables with their place and lobby note, catalogue
// labels with the player count and the name's fallback, and replies of the wrong shape.
#include "ui/games/games_list_rows.h"

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

using nlohmann::json;

// Feeds literal JSON through two pairs of functions and compares the strings that come out.
// readMineTables and readCatalogue turn a whole reply into entries; mineTableLabel and
// catalogueLabel turn one entry into the text of its row. Besides the ordinary wording, the cases
// hold the fallbacks for fields that are absent or of the wrong type.
TEST(GamesListRows, OwnTablesReadTheirPlaceAndWhetherTheyStarted) {
    struct Case {
        const char* name;
        const char* table;
        const char* label;
    };
    // The place follows the name after a comma, so "In the book club" becomes "in the book club".
    // Only an ASCII letter is lowered: "É" takes two bytes in UTF-8 and must come through whole.
    const std::vector<Case> cases = {
        {"a place, in the lobby",
         R"({"public_id":"t1","name":"Hearts","place":"In the book club conversation","status":"lobby"})",
         "Hearts, in the book club conversation, not started yet"},
        {"no place, in the lobby", R"({"public_id":"t1","name":"Hearts","status":"lobby"})",
         "Hearts, not started yet"},
        {"running, no place", R"({"public_id":"t1","name":"Hearts","status":"playing"})", "Hearts"},
        {"a place that is not text", R"({"public_id":"t1","name":"Hearts","place":7})", "Hearts"},
        {"a non-ASCII first letter stays", R"({"name":"Hearts","place":"Élan's table"})",
         "Hearts, Élan's table"},
    };
    for (const auto& c : cases) {
        const auto tables = readMineTables(json{{"tables", json::array({json::parse(c.table)})}});
        ASSERT_EQ(tables.size(), 1u) << c.name;
        EXPECT_EQ(mineTableLabel(tables[0]), c.label) << c.name;
    }
}

TEST(GamesListRows, CatalogueLabelsCountPlayers) {
    struct Case {
        const char* entry;
        const char* label;
    };
    // Equal limits read as one number, different ones as a range. Without usable limits the count
    // falls back to "1 player", and a name that is absent or a number gives way to the key. An
    // absent summary leaves the space after the full stop.
    const std::vector<Case> cases = {
        {R"({"key":"hearts","name":"Hearts","summary":"Avoid the hearts.","min_seats":4,"max_seats":4})",
         "Hearts, 4 players. Avoid the hearts."},
        {R"({"key":"hearts","name":"Hearts","summary":"Avoid the hearts.","min_seats":2,"max_seats":4})",
         "Hearts, 2 to 4 players. Avoid the hearts."},
        {R"({"key":"solo"})", "solo, 1 player. "},
        {R"({"key":"solo","name":3,"min_seats":"two"})", "solo, 1 player. "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalogueLabel(json::parse(c.entry)), c.label) << c.entry;
}

TEST(GamesListRows, RepliesOfTheWrongShapeGiveNoRows) {
    for (const char* payload : {R"({"tables":{},"games":"x"})", "[]", "null", R"({"tables":[1,"a",null]})"}) {
        EXPECT_TRUE(readMineTables(json::parse(payload)).empty()) << payload;
        EXPECT_TRUE(readCatalogue(json::parse(payload)).empty()) << payload;
    }
    // A bad entry doesn't cost the good ones: 1 and "b" are dropped, the object between them
    // stays.
    const auto entries = readCatalogue(json::parse(R"({"games":[1,{"key":"a","extra":true},"b"]})"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["extra"], true) << "the whole entry is kept for the bots dialog";
}

} // namespace
} // namespace sonvela::ui
