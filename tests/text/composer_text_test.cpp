/*
 * Pins down where the composer lets a post go and the waiting and limit sentences it shows. Zones
 * and bubbles go through postTargets, whose ordered list feeds firstZoneIndex, and a single target
 * is then written into a request by applyPostTarget. Time-dependent sentences take now as an
 * argument, so no result here depends on the clock. The TEST_P bodies never read their parameter,
 * so the same English text is expected for each value they are instantiated with.
 */
#include "text/composer_text.h"
#include "text_fixture.h"

namespace sonvela::format {
namespace {

using sdk::models::Bubble;
using sdk::models::Zone;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using test::utc;

class ComposerText : public test::TextTest {};
SONVELA_TEXT_LOCALES(ComposerText);

// Leaving canPost out keeps can_post unset, which postTargets treats as open; only an explicit
// false shuts a zone out.
Zone zone(std::string name, std::string slug, std::optional<bool> canPost = std::nullopt) {
    Zone z;
    z.name = std::move(name);
    z.slug = std::move(slug);
    z.can_post = canPost;
    return z;
}

// A role of nullopt stands for a bubble the user has not joined, and postTargets leaves such a
// bubble out.
Bubble namedBubble(std::string name, std::string id, std::optional<std::string> role) {
    Bubble b;
    b.name = std::move(name);
    b.public_id = std::move(id);
    b.my_role = std::move(role);
    return b;
}

// The order does not follow the input: the zone with slug "voxlets" comes first although it was
// passed second, then the joined bubbles, then the remaining zones sorted by name. The blank name
// is trimmed to "" and so sorts ahead of "Music". "Closed" drops out because of its false,
// "Outside" because it has no role.
TEST_P(ComposerText, PostTargets) {
    const std::vector<Zone> zones = {zone("Stories", "stories"), zone("Voxlets", "voxlets"),
                                     zone("Music", "music"), zone("Closed", "closed", false),
                                     zone("  ", "blank", true)};
    const std::vector<Bubble> bubbles = {namedBubble(" Book club ", "b1", "member"),
                                         namedBubble("Outside", "b2", std::nullopt)};
    const auto targets = postTargets(zones, bubbles);
    EXPECT_EQ(targets, (std::vector<PostTarget>{{false, "voxlets", "Voxlets"},
                                                {true, "b1", "Book club bubble"},
                                                {false, "blank", ""},
                                                {false, "music", "Music"},
                                                {false, "stories", "Stories"}}));
    EXPECT_EQ(firstZoneIndex(targets), 0u);

    // With no "voxlets" zone the bubble leads the list, so the first entry that is not a bubble
    // sits at index 1. A list of bubbles alone has no such entry and gives nullopt rather than 0.
    const auto noMain = postTargets({zone("music", "music"), zone("Art", "art")}, bubbles);
    EXPECT_EQ(noMain,
              (std::vector<PostTarget>{
                  {true, "b1", "Book club bubble"}, {false, "art", "Art"}, {false, "music", "music"}}));
    EXPECT_EQ(firstZoneIndex(noMain), 1u);
    EXPECT_EQ(firstZoneIndex(postTargets({}, bubbles)), std::nullopt);
    EXPECT_TRUE(postTargets({}, {}).empty());
}

// One request is reused on purpose of the check: moving from a zone to a bubble must clear the
// slug and visibility set by the first call, or the request would name two destinations. The
// visibility argument has no effect for a bubble.
TEST_P(ComposerText, ApplyPostTarget) {
    sdk::models::CreateVoxletRequest request;
    applyPostTarget(request, {false, "music", "Music"}, "public");
    EXPECT_EQ(request.zone_slug, "music");
    EXPECT_EQ(request.visibility, "public");
    EXPECT_FALSE(request.bubble_id);
    applyPostTarget(request, {true, "b1", "Book club bubble"}, "public");
    EXPECT_EQ(request.bubble_id, "b1");
    EXPECT_FALSE(request.zone_slug);
    EXPECT_FALSE(request.visibility);
}

TEST_P(ComposerText, WaitsAndLimits) {
    struct Case {
        std::int64_t s;
        const char* text;
    };
    // Waits round up, so the text never promises a moment that is too early: 61 seconds read as 2
    // minutes. Minutes last up to 5400 seconds; 5401 / 3600 is just over 1.5 and becomes 2 hours.
    // Zero and negative waits read as 1 second. The INT64_MAX row means rounding cannot add 3599
    // before dividing, since that would overflow.
    const Case cases[] = {{-5, "1 second"},
                          {0, "1 second"},
                          {1, "1 second"},
                          {59, "59 seconds"},
                          {60, "1 minute"},
                          {61, "2 minutes"},
                          {3600, "60 minutes"},
                          {5400, "90 minutes"},
                          {5401, "2 hours"},
                          {86400, "24 hours"},
                          {INT64_MAX, "2562047788015216 hours"}};
    for (const auto& c : cases)
        EXPECT_EQ(waitText(seconds(c.s)), c.text) << c.s;

    const TimePoint now = utc(2024, 6, 1, 12);
    EXPECT_EQ(postWaitText(std::nullopt, now), "");
    EXPECT_EQ(postWaitText(now, now), "");
    EXPECT_EQ(postWaitText(now - seconds(5), now), "");
    EXPECT_EQ(postWaitText(now + minutes(5), now), "You can post again in 5 minutes.");
    // A fraction of a second still counts as a wait, so 300 ms rounds up to 1 second instead of
    // giving the empty text.
    EXPECT_EQ(postWaitText(now + milliseconds(300), now), "You can post again in 1 second.");

    // The arguments are the limit, then the number used. Using 5 of 3 is held at 0 left, a limit
    // of 0 wins over a pending wait, and a pending wait wins over the count. For INT64_MIN used, 3
    // minus that value does not fit in 64 bits, so the result stops at the largest value.
    EXPECT_EQ(importLimitText(3, 5, std::nullopt, now), "0 of 3 imports left today.");
    EXPECT_EQ(importLimitText(3, 1, std::nullopt, now), "2 of 3 imports left today.");
    EXPECT_EQ(importLimitText(0, 0, std::nullopt, now), "Importing from links isn't part of your plan.");
    EXPECT_EQ(importLimitText(0, 0, now + hours(1), now), "Importing from links isn't part of your plan.");
    EXPECT_EQ(importLimitText(3, 1, now + seconds(30), now), "You can import again in 30 seconds.");
    EXPECT_EQ(importLimitText(3, INT64_MIN, std::nullopt, now),
              "9223372036854775807 of 3 imports left today.");
    // An empty string means importing is allowed now. One import left gives "", while a spent
    // limit, a running wait or a limit below 1 gives the reason.
    EXPECT_EQ(importBlockedText(3, 2, std::nullopt, now), "");
    EXPECT_EQ(importBlockedText(3, 3, std::nullopt, now), "0 of 3 imports left today.");
    EXPECT_EQ(importBlockedText(3, 0, now + seconds(30), now), "You can import again in 30 seconds.");
    EXPECT_EQ(importBlockedText(-1, 0, std::nullopt, now), "Importing from links isn't part of your plan.");
}

} // namespace
} // namespace sonvela::format

// Kinds with a count of zero are left out, and "and" goes before the last one that remains. A
// single voxlet reads "a voxlet", whereas the other two kinds keep the digit 1. The test sits
// outside the namespace, hence the qualified call.
TEST(KeptWorkText, NamesEachKindThatIsKept) {
    const struct {
        std::size_t messages, comments, voxlets;
        const char* text;
    } cases[] = {{0, 0, 0, ""},
                 {1, 0, 0, "1 voice message"},
                 {2, 1, 0, "2 voice messages and 1 audio comment"},
                 {0, 3, 1, "3 audio comments and a voxlet"},
                 {1, 1, 2, "1 voice message, 1 audio comment and 2 voxlets"}};
    for (const auto& c : cases)
        EXPECT_EQ(sonvela::format::keptWorkText(c.messages, c.comments, c.voxlets), c.text);
}
