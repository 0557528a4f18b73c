// The counter a pump sleeps on: a wait on a count already moved returns at once, and a sleeper woken
// by bumps from another thread, back and forth many thousand times, never misses one (a lost wake
// would leave the exchange stuck, which the deadline turns into a failure).
#include "platform/audio/wake_counter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace sonvela::audio {
namespace {

TEST(WakeCounter, AWaitOnAMovedCountReturnsAndBumpsWakeTheSleeperEveryTime) {
    WakeCounter counter;
    const uint32_t before = counter.load();
    counter.bump();
    counter.waitWhile(before); // moved already: returns at once
    EXPECT_EQ(counter.load(), before + 1);

    // Two counters played back and forth: each side sleeps until the other bumps. The sides are left
    // to run on their own, so that a lost wake fails the test instead of hanging it.
    constexpr int kRounds = 20000;
    struct Play {
        WakeCounter there;
        WakeCounter back;
        std::promise<void> done;
    };
    auto play = std::make_shared<Play>();
    auto finished = play->done.get_future();
    std::thread([play] {
        for (int i = 0; i < kRounds; ++i) {
            play->there.waitWhile(static_cast<uint32_t>(i));
            play->back.bump();
        }
    }).detach();
    std::thread([play] {
        for (int i = 0; i < kRounds; ++i) {
            play->there.bump();
            play->back.waitWhile(static_cast<uint32_t>(i));
        }
        play->done.set_value();
    }).detach();
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "a wake was lost";
    EXPECT_EQ(play->there.load(), static_cast<uint32_t>(kRounds));
    EXPECT_EQ(play->back.load(), static_cast<uint32_t>(kRounds));
}

} // namespace
} // namespace sonvela::audio
