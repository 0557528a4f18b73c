/*
 * These tests cover the playback speed steps and the texts and counts shown for a voxlet. Speeds
 * are snapped to a fixed ladder from 0.5 to 2, moved along it and written out. For voxlets, the
 * reaction counts feed the totals and summaries, and the row label joins those with title, place,
 * length, age and play state. The reaction types and the sample voxlet come from two helpers, so
 * changing either affects several expected strings.
 */
#include <cmath>
#include <limits>

#include "text/speed_steps.h"
#include "text/voxlet_text.h"
#include "text_fixture.h"

namespace sonvela::format {
namespace {

using sdk::models::ReactionType;
using sdk::models::Voxlet;
using test::utc;

class SpeedSteps_ : public test::TextTest {};
SONVELA_TEXT_LOCALES(SpeedSteps_);

TEST_P(SpeedSteps_, SnapToNearestStepLowerOnTie) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in, out;
    };
    // Halfway values go to the lower step: 1.125 lies between 1 and 1.25 and becomes 1. The
    // halfway values used are exact in binary, so these are true ties. NaN compares false with
    // everything and so needs a result of its own, 1; the infinities end up at the ends of the
    // ladder.
    const Case cases[] = {{std::nanf(""), 1.0f}, {3.7f, 2.0f},   {0.1f, 0.5f},    {1.12f, 1.0f},
                          {1.125f, 1.0f},        {0.625f, 0.5f}, {0.875f, 0.75f}, {inf, 2.0f},
                          {-inf, 0.5f},          {1.3f, 1.25f},  {-1.0f, 0.5f},   {1.75f, 1.75f}};
    for (const auto& c : cases)
        EXPECT_EQ(snapSpeed(c.in), c.out) << c.in;
}

TEST_P(SpeedSteps_, StepAlongTheLadder) {
    EXPECT_EQ(stepSpeed(2.0f, true), 2.0f);
    EXPECT_EQ(stepSpeed(0.5f, false), 0.5f);
    // A speed between two steps moves to the neighbour in that direction, without snapping first:
    // 1.1 goes up to 1.25 and down to 1.
    EXPECT_EQ(stepSpeed(1.1f, true), 1.25f);
    EXPECT_EQ(stepSpeed(1.1f, false), 1.0f);
    // This is close enough to count as standing on 1. Without that tolerance, stepping down would
    // only reach 1 and seem to do nothing.
    EXPECT_EQ(stepSpeed(1.0004f, true), 1.25f);
    EXPECT_EQ(stepSpeed(1.0004f, false), 0.75f);
    EXPECT_EQ(stepSpeed(1.0f, true), 1.25f);
    // Outside the ladder a step leads to its nearest end, even if that is several steps away.
    EXPECT_EQ(stepSpeed(0.1f, true), 0.5f);
    EXPECT_EQ(stepSpeed(9.0f, false), 2.0f);
}

TEST_P(SpeedSteps_, SpeedTextUsesAPointInEveryLocale) {
    struct Case {
        float x;
        const char* text;
    };
    // At most two decimals are written, and closing zeros go together with a bare point. Only
    // zeros after the point may go: 10 has to stay "10×".
    const Case cases[] = {{0.5f, "0.5×"}, {0.75f, "0.75×"}, {1.0f, "1×"}, {1.25f, "1.25×"},
                          {1.5f, "1.5×"}, {1.75f, "1.75×"}, {2.0f, "2×"}, {1.333f, "1.33×"},
                          {10.0f, "10×"}, {0.0f, "0×"}};
    for (const auto& c : cases)
        EXPECT_EQ(speedText(c.x), c.text) << c.x;
}

class VoxletText : public test::TextTest {};
SONVELA_TEXT_LOCALES(VoxletText);

TEST_P(VoxletText, Trim) {
    struct Case {
        std::string in, out;
    };
    // Replacement characters are taken out, even inside a word, and the blanks around them go as
    // well, as the row that leaves only "x" shows. No-break spaces and double blanks inside the
    // text stay.
    const Case cases[] = {
        {"  \tHello\r\n", "Hello"},
        {"   ", ""},
        {"", ""},
        {"Hel\xEF\xBF\xBClo", "Hello"},
        {"\xEF\xBF\xBD \xEF\xBF\xBC x \xEF\xBF\xBD", "x"},
        {"\xC2\xA0name\xC2\xA0", "\xC2\xA0name\xC2\xA0"},
        {"a  b", "a  b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST_P(VoxletText, DisplayNameFallsBackToUsername) {
    sdk::models::Profile p;
    p.username = " nightowl ";
    EXPECT_EQ(displayNameOf(p), "nightowl");
    p.full_name = "   ";
    EXPECT_EQ(displayNameOf(p), "nightowl");
    p.full_name = " Night Owl\n";
    EXPECT_EQ(displayNameOf(p), "Night Owl");
    // With no name at all the result is empty, unlike actorName, which answers "Someone".
    p = {};
    EXPECT_EQ(displayNameOf(p), "");
}

std::vector<ReactionType> offeredTypes() {
    ReactionType like{"\xF0\x9F\x91\x8D", "like", std::nullopt};
    ReactionType love{"\xE2\x9D\xA4\xEF\xB8\x8F", "love", std::nullopt};
    // This type has no emoji and the next has an empty one. The texts fall back to the name only
    // when the emoji is absent, which is why "blank" appears as "1 " in a summary.
    ReactionType wow{std::nullopt, "wow", std::nullopt};
    ReactionType blank{std::string(), "blank", std::nullopt};
    return {like, love, wow, blank};
}

TEST_P(VoxletText, ReactionSummaryAndTotals) {
    const auto types = offeredTypes();
    EXPECT_EQ(reactionSummary({{"love", 1}, {"like", 3}}, types), "3 👍, 1 ❤️");
    // 0.4 comes to zero whole reactions and is left out. The total agrees with that: 2, not the 3
    // that rounding the sum of 2.8 would give.
    EXPECT_EQ(reactionSummary({{"like", 2.4}, {"love", 0.4}}, types), "2 👍");
    EXPECT_EQ(totalReactions({{"like", 2.4}, {"love", 0.4}}), 2);
    EXPECT_EQ(totalReactions({{"like", 2.5}, {"love", -1}}), 2);
    EXPECT_EQ(totalReactions({}), 0);
    // Converting a double this large to an integer is undefined in C++, so the total has to be
    // held at the maximum.
    EXPECT_EQ(totalReactions({{"a", 1e300}, {"b", 1e300}}), INT64_MAX);
    // "unknown" is not among the offered types, so its 5 reactions do not appear.
    EXPECT_EQ(reactionSummary({{"wow", 2}, {"blank", 1}, {"unknown", 5}}, types), "2 wow, 1 ");
    EXPECT_EQ(reactionSummary({{"like", -3}, {"love", 0}}, types), "");
    EXPECT_EQ(reactionSummary({{"like", 1}}, {}), "");
}

TEST_P(VoxletText, ReactionLabel) {
    const auto types = offeredTypes();
    EXPECT_EQ(reactionLabel(types[0], std::nullopt, false), "👍 like");
    EXPECT_EQ(reactionLabel(types[0], 3, false), "👍 like, 3");
    // A count of zero is still shown; only an absent count leaves the number out.
    EXPECT_EQ(reactionLabel(types[0], 0, true), "👍 like, 0, selected");
    EXPECT_EQ(reactionLabel(types[2], -2, true), "wow, -2, selected");
    EXPECT_EQ(reactionLabel(types[3], std::nullopt, false), " blank");
}

TEST_P(VoxletText, ApplyMyReaction) {
    // The counts start out absent, and the first reaction has to create them.
    Voxlet v;
    applyMyReaction(v, std::string("like"));
    EXPECT_EQ(v.reaction_counts, (ReactionCounts{{"like", 1}}));
    EXPECT_EQ(v.my_reaction_type_name, "like");

    applyMyReaction(v, std::string("like")); // the same reaction again changes nothing
    EXPECT_EQ(v.reaction_counts, (ReactionCounts{{"like", 1}}));

    // Stands for four reactions by others. Switching then takes the own "like" from 1 to 0, which
    // removes its entry, and makes "love" 4 + 1 = 5.
    v.reaction_counts->emplace("love", 4);
    applyMyReaction(v, std::string("love"));
    EXPECT_EQ(v.reaction_counts, (ReactionCounts{{"love", 5}}));

    // No reaction takes the own one back and leaves the four others.
    applyMyReaction(v, std::nullopt);
    EXPECT_EQ(v.reaction_counts, (ReactionCounts{{"love", 4}}));
    EXPECT_FALSE(v.my_reaction_type_name);

    // An own reaction the counts do not know is simply replaced.
    v.my_reaction_type_name = "gone";
    applyMyReaction(v, std::string("wow"));
    EXPECT_EQ(v.reaction_counts, (ReactionCounts{{"love", 4}, {"wow", 1}}));
}

Voxlet sampleVoxlet() {
    Voxlet v;
    v.author.username = "nightowl";
    v.title = " Morning walk ";
    v.zone = sdk::models::VoxletZone{};
    v.zone->name = "Nature";
    // 125 seconds are shown as 2:05.
    v.duration_seconds = 125;
    v.created_at = "2024-06-01T09:00:00Z";
    v.is_explicit = true;
    v.comment_count = 4;
    v.reaction_counts = ReactionCounts{{"like", 2}, {"love", 1}};
    v.listen_progress = sdk::models::ListenProgress{true, 125};
    return v;
}

TEST_P(VoxletText, RowLabel) {
    const auto types = offeredTypes();
    // The context holds only a pointer to the types, so they must outlive it. State 2 reads
    // "playing"; further down, 3 reads "paused" and 1 adds nothing.
    VoxletRowContext ctx{utc(2024, 6, 1, 12), &types, 2, false};
    EXPECT_EQ(voxletRowLabel(sampleVoxlet(), ctx),
              "nightowl: Morning walk in Nature, 2:05, about 3 hours ago, explicit, 4 comments, 3 reactions, "
              "2 👍, 1 ❤️, listened, playing");

    Voxlet bare;
    bare.author.username = "Name";
    bare.title = "Title";
    // An unreadable time is left out, as is the missing length, but comments and reactions are
    // listed even at zero.
    bare.created_at = "yesterday";
    EXPECT_EQ(voxletRowLabel(bare, ctx), "Name: Title, 0 comments, 0 reactions, playing");

    ctx.state = 3;
    ctx.pinned = true;
    // Without the types the breakdown by emoji goes, while the total of reactions stays.
    ctx.reactionTypes = nullptr;
    Voxlet v = sampleVoxlet();
    v.is_ai = true;
    v.is_explicit = false;
    v.bubble = sdk::models::VoxletBubble{"", "b1"}; // a bubble, even unnamed, decides the place alone
    v.comment_count = 1;
    v.reaction_counts = ReactionCounts{{"like", 1}};
    // Progress alone is not enough for "listened"; it has to be completed.
    v.listen_progress->completed = false;
    EXPECT_EQ(voxletRowLabel(v, ctx), "nightowl: Morning walk, 2:05, about 3 hours ago, has AI content, 1 "
                                      "comment, 1 reaction, pinned, paused");

    v.bubble->name = "  Jazz  ";
    ctx.state = 1;
    ctx.pinned = false;
    // One hour after the context's time, so the age is worded as lying ahead.
    v.created_at = "2024-06-01T13:00:00Z";
    EXPECT_EQ(voxletRowLabel(v, ctx),
              "nightowl: Morning walk in Jazz, 2:05, in about 1 hour, has AI content, 1 comment, 1 reaction");
}

} // namespace
} // namespace sonvela::format
