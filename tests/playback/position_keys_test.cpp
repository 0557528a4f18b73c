/*
 * Checks that position keys yield seek targets inside the stream and that a position reads as
 * minutes and seconds, with a duration of 0 meaning unknown.
 */
#include "playback/position_keys.h"

#include <gtest/gtest.h>

namespace sonvela::playback {
namespace {

TEST(PositionKeys, TargetsAreClampedToTheStream) {
    struct Case {
        PositionKey key;
        int digit;
        double p, d;
        std::optional<double> target;
    };
    // Forward at 58 of 60 stops at 60. With duration 0 there is no upper limit, so Forward from
    // 100 gives 105, while End and Digit have nothing to measure against and give nullopt.
    const Case cases[] = {
        {PositionKey::Forward, 0, 58, 60, 60.0},     {PositionKey::Back, 0, 3, 60, 0.0},
        {PositionKey::PageForward, 0, 10, 60, 40.0}, {PositionKey::PageBack, 0, 10, 60, 0.0},
        {PositionKey::Home, 0, 30, 0, 0.0},          {PositionKey::End, 0, 30, 0, std::nullopt},
        {PositionKey::End, 0, 30, 60, 60.0},         {PositionKey::Digit, 5, 0, 60, 30.0},
        {PositionKey::Digit, 5, 0, 0, std::nullopt}, {PositionKey::Forward, 0, 100, 0, 105.0},
    };
    for (const auto& c : cases) {
        auto target = positionKeyTarget(c.key, c.digit, c.p, c.d);
        EXPECT_EQ(target, c.target) << int(c.key) << " at " << c.p << " of " << c.d;
    }
}

TEST(PositionKeys, SpokenValueLeavesOutAnUnknownDuration) {
    EXPECT_EQ(positionText(42, 190), "0:42 of 3:10");
    EXPECT_EQ(positionText(42, 0), "0:42");
}

} // namespace
} // namespace sonvela::playback
