// The echo canceller over the LiveKit library's own processing module, loaded in this process as
// the program loads it: on speakers the echo alone comes well down, and the member's own voice keeps
// its level while the far end talks over it, whatever the room's delay and loudness. Skipped, saying
// why, when scripts/setup has not installed the library.

#include "hangout/echo_canceller.h"
#include "hangout/rtc/livekit_apm.h"
#include "hangout/session/livekit_echo_module.h"
#include "hangout/speaker_echo.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace sonvela::hangout {
namespace {

const rtc::LiveKitFunctions* library(std::string* whyNot) {
    static const auto loaded = [] {
        const auto bin = sonvela::test::buildPath("bin");
        return rtc::loadLiveKitLibrary(rtc::liveKitLibraryIn(bin), rtc::napiInertIn(bin));
    }();
    if (!loaded) {
        *whyNot = "the LiveKit library isn't installed or didn't load (scripts/setup puts it in deps/npm)";
        return nullptr;
    }
    return &loaded.value();
}

TEST(LiveKitEchoModule, TheMembersOwnVoiceKeepsItsLevelWhileTheFarEndTalksOverIt) {
    std::string whyNot;
    const auto* lib = library(&whyNot);
    if (!lib)
        GTEST_SKIP() << whyNot;
    struct Room {
        int delayMs;
        float echoGain;
    };
    for (const Room room : {Room{20, 0.5f}, Room{40, 0.5f}, Room{120, 0.5f}, Room{40, 1.0f}}) {
        EchoCanceller ec([lib] { return makeLiveKitEchoModule(*lib); });
        ASSERT_TRUE(ec.setup());
        ec.enabled.store(true);
        const auto talk = test::doubleTalk(ec, room.delayMs, room.echoGain);
        ASSERT_TRUE(ec.available()) << "the module refused a chunk";
        std::printf("echo %d ms at %.1f: the member's voice %.2f dB down (worst second %.2f); the echo alone "
                    "%.1f dB down\n",
                    room.delayMs, room.echoGain, talk.voiceDownDb, talk.worstSecondDownDb, talk.echoDownDb);
        // The WebRTC library's older canceller loses 5 dB of the voice here and takes 27 dB of echo.
        EXPECT_LT(talk.voiceDownDb, 3.0) << room.delayMs << " ms, " << room.echoGain;
        EXPECT_GT(talk.echoDownDb, 40.0) << room.delayMs << " ms, " << room.echoGain;
    }
}

} // namespace
} // namespace sonvela::hangout

namespace sonvela::rtc {
namespace {

// The library ends the process on a chunk that isn't 10 ms; such a chunk is refused before it gets
// there, and the samples stay as they were.
TEST(LiveKitApm, AChunkTheLibraryCannotTakeIsRefusedBeforeItGetsThere) {
    std::string whyNot;
    const auto* lib = hangout::library(&whyNot);
    if (!lib)
        GTEST_SKIP() << whyNot;
    auto apm = LiveKitApm::open(*lib, {});
    ASSERT_TRUE(apm) << apm.error().details;
    std::vector<std::int16_t> samples(961, 1000);
    struct Case {
        const char* what;
        std::int16_t* data;
        std::size_t frames;
    };
    for (const Case c :
         {Case{"not 10 ms", samples.data(), 100}, Case{"20 ms", samples.data(), 960},
          Case{"samples not aligned",
               reinterpret_cast<std::int16_t*>(reinterpret_cast<char*>(samples.data()) + 1), 480}}) {
        EXPECT_TRUE(apm.value()->processStream(c.data, c.frames, 48000, 1).has_value()) << c.what;
        EXPECT_TRUE(apm.value()->processReverseStream(c.data, c.frames, 48000, 1).has_value()) << c.what;
    }
    EXPECT_TRUE(apm.value()->processStream(samples.data(), 480, 48000, 0).has_value()) << "no channels";
    EXPECT_EQ(samples[0], 1000);
    EXPECT_FALSE(apm.value()->processStream(samples.data(), 480, 48000, 1).has_value());
}

} // namespace
} // namespace sonvela::rtc

namespace sonvela::hangout {
namespace {

// A device reopened, or another one chosen, moves the echo's way back into the microphone: the
// module finds it again within a second, even 200 ms late (the WebRTC library's older canceller
// never does, and takes only 5 dB there).
TEST(LiveKitEchoModule, AnEchoWhoseWayMovesIsTakenAgainWithinASecond) {
    std::string whyNot;
    const auto* lib = library(&whyNot);
    if (!lib)
        GTEST_SKIP() << whyNot;
    for (const int toMs : {20, 90, 200}) {
        EchoCanceller ec([lib] { return makeLiveKitEchoModule(*lib); });
        ASSERT_TRUE(ec.setup());
        ec.enabled.store(true);
        const auto seconds = test::echoAfterAMoveDb(ec, toMs);
        ASSERT_TRUE(ec.available());
        ASSERT_EQ(seconds.size(), 10u);
        std::printf(
            "echo moved from 40 to %d ms: %.0f dB down in the first second, %.0f at the least after\n", toMs,
            seconds[0], *std::min_element(seconds.begin() + 1, seconds.end()));
        for (size_t s = 1; s < seconds.size(); ++s)
            EXPECT_GT(seconds[s], 40.0) << "moved to " << toMs << " ms, second " << s + 1;
    }
}

} // namespace
} // namespace sonvela::hangout
