// The lenient readers: missing, null or wrongly typed values give defaults, wrong list elements
// are skipped, and numbers out of range clamp rather than wrap.
#include "games/json_access.h"
#include "games/table_records.h"
#include "games/table_view.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace sonvela::games {

using nlohmann::json;

// payloadData returns a reference. The address checks show that an object without "data", or a
// value that isn't an object, comes back as the argument itself, uncopied, so the result must not
// outlive what was passed in.
TEST(JsonAccess, PayloadDataUnwrapsOneLevelOfTheEnvelope) {
    const json envelope = {{"data", {{"seq", 3}}}, {"success", true}};
    EXPECT_EQ(payloadData(envelope), json({{"seq", 3}}));
    const json bare = {{"seq", 3}};
    EXPECT_EQ(&payloadData(bare), &bare);
    // A "data" member that is present but null still counts as the envelope: the null comes back,
    // not the outer object.
    EXPECT_TRUE(payloadData(json{{"data", nullptr}}).is_null());
    const json array = json::array({1});
    EXPECT_EQ(&payloadData(array), &array);
    // Only the outer "data" is taken off; a second one inside is left as payload.
    EXPECT_EQ(payloadData(json{{"data", {{"data", 1}}}}), json({{"data", 1}}));
}

TEST(JsonAccess, AccessorsGiveFallbacksForOtherTypes) {
    EXPECT_EQ(stringAt(json{{"name", 5}}, "name"), "");
    EXPECT_EQ(stringAt(json{{"name", nullptr}}, "name"), "");
    EXPECT_EQ(stringAt(json::array({"name"}), "name"), "");
    // Fractions are cut toward zero, so -4.9 gives -4 where rounding down would give -5.
    EXPECT_EQ(intAt(json{{"seq", 4.9}}, "seq", 0), 4);
    EXPECT_EQ(intAt(json{{"seq", -4.9}}, "seq", 0), -4);
    EXPECT_EQ(intAt(json{{"seq", "4"}}, "seq", 0), 0);
    // JSON booleans aren't numbers here: true gives the fallback 0, not 1. The boolAt case below
    // is the mirror of it, with 1 not taken as true.
    EXPECT_EQ(intAt(json{{"seq", true}}, "seq", 0), 0);
    EXPECT_FALSE(boolAt(json{{"x", 1}}, "x", false));
    // The result is an empty array even when the key holds another type or the document is no
    // object, so callers can loop over it without a check.
    EXPECT_TRUE(arrayAt(json{{"events", json::object()}}, "events").is_array());
    EXPECT_TRUE(arrayAt(json{{"events", json::object()}}, "events").empty());
    EXPECT_TRUE(arrayAt(json("text"), "events").empty());
}

TEST(JsonAccess, NumbersOutsideTheTargetRangeClamp) {
    using i32 = std::numeric_limits<std::int32_t>;
    using i64 = std::numeric_limits<std::int64_t>;
    // Each value is read at both widths. 4294967297 is 2^32 + 1, which would wrap to 1 in 32 bits
    // but must clamp to the maximum, while 64 bits hold it whole. 9.3e18 lies just above the
    // 64-bit maximum of about 9.22e18. NaN is neither too large nor too small, so it gives the
    // fallback.
    struct Case {
        json value;
        std::int32_t as32;
        std::int64_t as64;
    } cases[] = {
        {1e20, i32::max(), i64::max()},
        {-1e20, i32::min(), i64::min()},
        {std::uint64_t{18446744073709551615ULL}, i32::max(), i64::max()},
        {std::int64_t{4294967297}, i32::max(), 4294967297},
        {std::int64_t{-4294967297}, i32::min(), -4294967297},
        {9.3e18, i32::max(), i64::max()},
        {std::numeric_limits<double>::quiet_NaN(), 7, 7},
    };
    for (const auto& c : cases) {
        const json object = {{"n", c.value}};
        // The fallback 7 matches none of the clamped results, so a row that wrongly fell back
        // would show. The dumped value names the failing row; NaN is dumped as null.
        EXPECT_EQ(intAt(object, "n", 7), c.as32) << c.value.dump();
        EXPECT_EQ(int64At(object, "n", 7), c.as64) << c.value.dump();
    }
}

TEST(TableRecords, StateReaderCases) {
    EXPECT_EQ(readTableState(json{{"seq", 4.9}}).seq, 4);
    EXPECT_EQ(readTableState(json{{"seq", "4"}}).seq, 0);
    EXPECT_EQ(readTableState(json{{"seq", true}}).seq, 0);
    EXPECT_EQ(readTableState(json{{"seq", 1e20}}).seq, std::numeric_limits<std::int64_t>::max());
    // 64-bit sequence numbers survive whole.
    EXPECT_EQ(readTableState(json{{"seq", std::int64_t{5'000'000'000}}}).seq, 5'000'000'000);

    // mySeat tells "no seat" from "seat 0". Null or a bare number gives no seat, while an object
    // counts as a seat even without its number, which then reads as 0.
    EXPECT_FALSE(readTableState(json{{"my_seat", nullptr}}).mySeat);
    EXPECT_EQ(readTableState(json{{"my_seat", json::object()}}).mySeat, 0);
    EXPECT_EQ(readTableState(json{{"my_seat", {{"seat", 2}}}}).mySeat, 2);
    EXPECT_FALSE(readTableState(json{{"my_seat", 2}}).mySeat);

    // An empty channel string is kept as a value; a wrong type leaves the channel unset.
    EXPECT_EQ(readTableState(json{{"channel", ""}}).channel, "");
    EXPECT_FALSE(readTableState(json{{"channel", 42}}).channel);

    // Three rules in one document: the 1 in "recent" is skipped and the object after it kept, and
    // "sounds" and "layout" become null because neither is an object.
    const auto state = readTableState(
        json{{"recent", {1, {{"seq", 5}, {"type", "turn"}}}}, {"sounds", json::array()}, {"layout", 7}});
    // ASSERT stops the test here on a wrong size, so the indexing below can't run past the end.
    ASSERT_EQ(state.recent.size(), 1u);
    EXPECT_EQ(state.recent[0].seq, 5);
    EXPECT_EQ(state.recent[0].line.type, "turn");
    EXPECT_FALSE(state.recent[0].line.text);
    EXPECT_TRUE(state.sounds.is_null());
    EXPECT_TRUE(state.layout.is_null());

    const auto empty = readTableState(json("x"));
    EXPECT_EQ(empty.seq, 0);
    EXPECT_FALSE(empty.channel);
    EXPECT_TRUE(empty.view.seats.empty());
    EXPECT_TRUE(empty.table.publicId.empty());
    // The two readers chained, as for an answer whose "data" is null: the null passes through
    // payloadData and reads as an empty state.
    EXPECT_TRUE(readTableState(payloadData(json{{"data", nullptr}})).recent.empty());
}

TEST(TableRecords, SummaryAndEventLine) {
    const auto summary = readTableSummary(json{{"public_id", "t1"},
                                               {"status", "lobby"},
                                               {"venue", {{"type", "conversation"}, {"conversation_id", 42}}},
                                               {"created_by", {{"id", 17}, {"name", "Mina"}}}});
    EXPECT_EQ(summary.publicId, "t1");
    EXPECT_EQ(summary.venueType, "conversation");
    EXPECT_EQ(summary.conversationId, 42);
    // The numeric id 17 isn't turned into "17"; it reads as empty, and the name beside it is still
    // taken. One bad field doesn't spoil its neighbours.
    EXPECT_EQ(summary.creatorId, "");
    EXPECT_EQ(summary.creatorName, "Mina");
    EXPECT_EQ(readTableSummary(json{{"venue", "hangout"}}).conversationId, 0);

    // Empty text is present, null or missing text is absent. The difference matters to
    // soundForEvent, which gives no sound for a line without text.
    EXPECT_EQ(readEventLine(json{{"text", ""}}).text, "");
    EXPECT_FALSE(readEventLine(json{{"text", nullptr}}).text);
    EXPECT_FALSE(readEventLine(json::object()).text);

    const auto update = readUpdate(json{{"seq", 3}, {"events", {{{"text", "X moved"}}, 5}}});
    EXPECT_EQ(update.seq, 3);
    ASSERT_EQ(update.events.size(), 1u);
    EXPECT_EQ(update.events[0].text, "X moved");
}

TEST(TableRecords, RulesText) {
    const json rules = {{"summary", "Three in a row."},
                        {"sections",
                         {{{"title", "Turns"},
                           {"body",
                            {{{"kind", "list"}, {"items", {"X goes first", 3, "Then O"}}},
                             {{"kind", "paragraph"}, {"text", "Take turns."}}}}}}}};
    // A blank line parts the summary from the section. The title and each block then follow on
    // lines of their own, list items behind "- "; the 3 among the items is left out.
    EXPECT_EQ(readRules(rules), "Three in a row.\n\nTurns\n- X goes first\n- Then O\nTake turns.");

    const json bare = {
        {"sections",
         {{{"title", "T"},
           {"body",
            {{{"kind", "List"}, {"text", "p"}}, {{"kind", "list"}, {"items", "x"}}, json::object()}}}}}};
    // With no summary there is no leading blank line. "List" with a capital isn't the list kind,
    // so its text "p" is used as a paragraph. The last two blocks have nothing to show and
    // together leave one empty line, hence the trailing newline.
    EXPECT_EQ(readRules(bare), "T\np\n");
    EXPECT_EQ(readRules(json(3)), "");
}

TEST(TableView, NonObjectViewsAreEmpty) {
    for (const json& value : {json(nullptr), json("text"), json::array()}) {
        const auto view = readView(value);
        EXPECT_TRUE(view.seats.empty() && view.zones.empty() && view.actions.empty());
        EXPECT_FALSE(view.countdown);
        EXPECT_EQ(view.seq, 0);
        EXPECT_EQ(view.status, "");
    }
    EXPECT_EQ(readView(json{{"seq", 12.9}}).seq, 12);
}

TEST(TableView, SeatsAndPieces) {
    // One document packs the cases for seats and pieces, with a non-object at the end of both
    // lists.
    const json view = {
        {"seats",
         {{{"seat", 1}, {"user", json::object()}, {"is_turn", 1}},
          {{"seat", 2}, {"user", "u"}, {"is_you", true}},
          7}},
        {"zones",
         {{{"id", "board"},
           {"pieces",
            {{{"id", "a"},
              {"face_up", 0},
              {"face", ""},
              {"value", "AS"},
              {"seats", {1, 2.5, "x", -1, nullptr}},
              {"at", {{"x", 2}}}},
             {{"id", "a"}, {"face_up", false}, {"value", json::object()}, {"at", json::array()}},
             "skipped"}}}}}};
    const auto v = readView(view);
    ASSERT_EQ(v.seats.size(), 2u);
    // A user object without an id gives an empty id, while a user that isn't an object gives none
    // at all.
    EXPECT_EQ(v.seats[0].userId, "");
    // The number 1 isn't a boolean, so isTurn takes its default, false.
    EXPECT_FALSE(v.seats[0].isTurn);
    EXPECT_FALSE(v.seats[1].userId);
    EXPECT_TRUE(v.seats[1].isYou);

    ASSERT_EQ(v.zones.size(), 1u);
    const auto& pieces = v.zones[0].pieces;
    ASSERT_EQ(pieces.size(), 2u); // duplicates kept, the non-object skipped
    // faceUp defaults to true, so the number 0 leaves the piece face up; the second piece, with a
    // real false, is face down.
    EXPECT_TRUE(pieces[0].faceUp);
    EXPECT_EQ(pieces[0].face, "");
    EXPECT_EQ(pieces[0].value, "AS");
    // Seat lists keep whole numbers only: 2.5 is dropped, not cut to 2, and the negative -1 stays.
    EXPECT_EQ(pieces[0].seats, (std::vector<std::int32_t>{1, -1}));
    // A position needs an object, but not both coordinates: the missing y is 0. The array on the
    // second piece gives no position.
    ASSERT_TRUE(pieces[0].at);
    EXPECT_EQ(pieces[0].at->x, 2.0);
    EXPECT_EQ(pieces[0].at->y, 0.0);
    EXPECT_FALSE(pieces[1].faceUp);
    EXPECT_FALSE(pieces[1].face);
    EXPECT_TRUE(pieces[1].value.is_null());
    EXPECT_FALSE(pieces[1].at);
}

TEST(TableView, ActionsMovesAndCountdown) {
    const json view = {
        {"actions",
         {{{"id", "a"}},
          {{"id", "b"}, {"constraints", {{"min", 2.9}, {"max", "3"}}}, {"params", json::array()}},
          {{"id", "c"},
           {"constraints", {{"min", 3}}},
           {"params", json::object()},
           {"moves", {{{"label", "x"}}, {{"body", "t"}}, {{"body", nullptr}}, {{"body", json::object()}}}}}}},
        {"countdown", {{"announce_at_ms", {10000, 5000.7, "x", nullptr}}}}};
    const auto v = readView(view);
    ASSERT_EQ(v.actions.size(), 3u);
    EXPECT_EQ(v.actions[0].constraints.zone, "");
    // Without constraints, min and max are both 1.
    EXPECT_EQ(v.actions[0].constraints.min, 1);
    EXPECT_EQ(v.actions[0].constraints.max, 1);
    // The bounds are read one by one: 2.9 is cut to 2, and the string "3" gives the default 1.
    // They aren't checked against each other, so min can come out above max.
    EXPECT_EQ(v.actions[1].constraints.min, 2);
    EXPECT_EQ(v.actions[1].constraints.max, 1);
    EXPECT_TRUE(v.actions[1].params.is_null());
    EXPECT_EQ(v.actions[2].constraints.min, 3);
    EXPECT_EQ(v.actions[2].params, json::object());
    // A move needs an object as its body. Of the four, the ones with no body, a string and null
    // are dropped; an empty object is enough, and the missing label reads as empty.
    ASSERT_EQ(v.actions[2].moves.size(), 1u);
    EXPECT_EQ(v.actions[2].moves[0].label, "");
    EXPECT_EQ(v.actions[2].moves[0].body, json::object());
    ASSERT_TRUE(v.countdown);
    // Unlike the seat lists, fractions here are cut and kept: 5000.7 becomes 5000.
    EXPECT_EQ(v.countdown->announceAtMs, (std::vector<std::int64_t>{10000, 5000}));
    // Null means no countdown; an empty object is a countdown without announcement times.
    EXPECT_FALSE(readView(json{{"countdown", nullptr}}).countdown);
    EXPECT_TRUE(readView(json{{"countdown", json::object()}}).countdown);
}

} // namespace sonvela::games
