/*
 * Drives a real PlaybackController and ContentPlayer through play, pause, finish, failure,
 * queueing and speed changes, with the service and the sound device faked. Progress comes in steps
 * the test takes: service replies run when the ui queue is drained, the controller looks at the
 * player on tick(), sound advances as frames are pulled from the manual device, and report
 * throttling reads the manual clock. A typical test starts a voxlet, pumps until the player
 * reaches a state, then pulls frames or advances the clock and ticks again. What the service was
 * sent is read back from the fake transport's request list.
 */
#include "playback/playback_controller.h"

#include "platform/audio/audio_device.h"
#include "playback/playback_rig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::playback {
namespace {

using namespace std::chrono_literals;
using audio::ContentPlayer;
using nlohmann::json;

// The rig is a protected base, so test bodies use its controller, player, fake and clock as their
// own members, built anew for each test.
class PlaybackControllerTest : public ::testing::Test, protected test::PlaybackRig {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }
    // A fatal failure here makes gtest skip the test body, so no test runs without its clip.
    void SetUp() override { ASSERT_TRUE(serveClip(2.0)); }
    void TearDown() override { api.shutdown(); }

    std::vector<json> listenReports() const {
        std::vector<json> out;
        // The URL is checked before parsing, since json::parse throws on a body that is not JSON,
        // such as an empty one.
        for (const auto& r : fake.requests())
            if (r.url.find("/analytics/listen") != std::string::npos)
                out.push_back(json::parse(r.body));
        return out;
    }
    /// Ticks (as the 250 ms timer would) until the player reaches a state.
    bool tickUntil(int state) {
        // pumpUntil drains the ui queue before each check, so a reply that has arrived is handled
        // before the tick that looks at the player.
        return pumpUntil([&] {
            controller.tick();
            return player.status().state == state;
        });
    }
};

TEST_F(PlaybackControllerTest, PlaysTheAddressAndTogglesWithReports) {
    int changes = 0;
    auto c = controller.changed.connect([&] { ++changes; });
    controller.playOrToggle(voxlet("v1"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller.stateOf("v1"), 0); // the address is still on its way
    ASSERT_TRUE(tickUntil(ContentPlayer::Playing));
    EXPECT_EQ(fake.requests().front().url, "https://api.example.com/voxlets/v1/audio");
    EXPECT_EQ(controller.stateOf("v1"), ContentPlayer::Playing);
    EXPECT_EQ(controller.stateOf("other"), 0);
    // No frames have been pulled from the manual device, so the position is still 0:00 although
    // the state is playing.
    EXPECT_EQ(controller.statusText(), "ana: Morning walk, 0:00 of 0:02, playing");

    // Pausing at 0 s sends no report.
    controller.playOrToggle(voxlet("v1"));
    EXPECT_EQ(player.status().state, ContentPlayer::Paused);
    EXPECT_TRUE(listenReports().empty());
    controller.setSpeed(1.5f);
    ASSERT_TRUE(tickUntil(ContentPlayer::Paused)); // the speed change re-buffers, and stays paused
    EXPECT_EQ(controller.statusText(), "ana: Morning walk, 0:00 of 0:02, paused, at 1.5×");
    controller.stop();
    EXPECT_FALSE(controller.currentVoxlet());
    EXPECT_EQ(controller.statusText(), "Nothing playing");
}

TEST_F(PlaybackControllerTest, FinishingTheLastVoxletReportsOnceAndSaysFinished) {
    std::vector<std::string> said;
    auto c = controller.message.connect([&](std::string text) { said.push_back(text); });
    controller.play(voxlet("v1"));
    ASSERT_TRUE(tickUntil(ContentPlayer::Playing));
    ASSERT_TRUE(pumpUntil(
        [] { return sv_audio_manual_running(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK)) != 0; }));
    SvAudioDevice* device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
    // Two channels of 4800 frames, 0.1 s at 48 kHz: the 2 s clip takes about twenty pulls, with a
    // tick after each so the controller can notice the end.
    std::vector<float> buf(2 * 4800);
    ASSERT_TRUE(pumpUntil([&] {
        sv_audio_manual_pull(device, buf.data(), 4800);
        controller.tick();
        return !said.empty();
    }));
    EXPECT_EQ(said, std::vector<std::string>{"Finished"});
    // The result is dropped; a timeout shows up in the size assertion below.
    pumpUntil([&] { return !listenReports().empty(); });
    const auto reports = listenReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["completed"], true);
    EXPECT_NEAR(reports[0]["duration_seconds"].get<double>(), 2.0, 0.01);
    EXPECT_EQ(reports[0]["platform"], "desktop");
    EXPECT_EQ(reports[0]["voxlet_id"], "v1");
    EXPECT_TRUE(controller.currentVoxlet());
    EXPECT_FALSE(controller.next());
    controller.stop(); // no second report for a finished voxlet
    // Showing that nothing was sent needs a fence: the single worker takes jobs in order, so once
    // its marker job has run, a report queued by stop() would be in the list.
    ui.drain();
    ASSERT_TRUE(workerCaughtUp());
    EXPECT_EQ(listenReports().size(), 1u);
}

TEST_F(PlaybackControllerTest, PeriodicReportsAreThrottledByTimeAndDistance) {
    controller.play(voxlet("v1"));
    ASSERT_TRUE(tickUntil(ContentPlayer::Playing));
    ASSERT_TRUE(pumpUntil(
        [] { return sv_audio_manual_running(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK)) != 0; }));
    SvAudioDevice* device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
    // One second of stereo, which is also the most playFor may ask for in one call.
    std::vector<float> buf(2 * 48000);
    auto playFor = [&](double seconds) {
        sv_audio_manual_pull(device, buf.data(), uint32_t(seconds * 48000));
    };
    // tick() may queue a report, and counting before the worker has caught up could miss it.
    auto reportsAfterTick = [&] {
        controller.tick();
        ui.drain();
        EXPECT_TRUE(workerCaughtUp()); // the fire-and-forget post runs on the worker
        return listenReports().size();
    };
    clock.advance(3s);
    playFor(0.3);
    // Three seconds have passed and 0.3 s of the 2 s clip is 15 %, so both limits are met.
    EXPECT_EQ(reportsAfterTick(), 1u);
    playFor(0.3);
    clock.advance(1s); // under two seconds since the last report
    EXPECT_EQ(reportsAfterTick(), 1u);
    clock.advance(1s);
    // Exactly two seconds since the last report is enough, and the position has gone from 0.3 to
    // 0.6 s, another 15 %.
    EXPECT_EQ(reportsAfterTick(), 2u);
    clock.advance(3s); // long enough, but the position moved less than 10 % of the length
    EXPECT_EQ(reportsAfterTick(), 2u);
    EXPECT_EQ(listenReports()[1]["completed"], false);
}

TEST_F(PlaybackControllerTest, AddressFailureLeavesNothingCurrent) {
    // The rig's handler reads audioStatus when a request comes in, so setting it after SetUp still
    // takes effect.
    audioStatus = 500;
    std::vector<std::string> said;
    auto c = controller.message.connect([&](std::string text) { said.push_back(text); });
    controller.play(voxlet("v1"));
    ASSERT_TRUE(pumpUntil([&] { return !said.empty(); }));
    EXPECT_TRUE(said[0].starts_with("Couldn't play: ")) << said[0];
    EXPECT_FALSE(controller.currentVoxlet());
    EXPECT_EQ(player.status().state, ContentPlayer::Idle);
}

TEST_F(PlaybackControllerTest, QueueAndResumePoints) {
    std::vector<std::string> said;
    auto c = controller.message.connect([&](std::string text) { said.push_back(text); });
    std::vector<sdk::models::Voxlet> list{voxlet("a"), voxlet("b"), voxlet("c")};
    controller.playAll(list, 3); // outside: nothing happens
    EXPECT_FALSE(controller.currentVoxlet());
    EXPECT_TRUE(said.empty());
    list[1].listen_progress = sdk::models::ListenProgress{false, 1.5};
    controller.playAll(list, 1);
    // Starting at index 1 of three leaves b and c to play, hence 2.
    EXPECT_EQ(said, std::vector<std::string>{"Playing all, 2 voxlets"}) << "what began is said";
    ASSERT_TRUE(tickUntil(ContentPlayer::Playing));
    EXPECT_LT(player.status().position, 0.5); // 5 s or less starts from 0
    EXPECT_TRUE(controller.next());
    EXPECT_EQ(controller.currentVoxlet()->public_id, "c");
    EXPECT_FALSE(controller.next());
    // Two steps back from c reach a, which lies before the starting index: the queue keeps the
    // whole list.
    EXPECT_TRUE(controller.previous());
    EXPECT_TRUE(controller.previous());
    EXPECT_FALSE(controller.previous());
    EXPECT_EQ(controller.currentVoxlet()->public_id, "a");
}

// Three calls give two signals: 1.0 emits nothing, 2.0 emits itself, and 3.0 emits 2.0 rather than
// the value asked for.
TEST_F(PlaybackControllerTest, SpeedSignalFiresOnlyOnAChange) {
    std::vector<float> speeds;
    auto c = controller.speedChanged.connect([&](float s) { speeds.push_back(s); });
    controller.setSpeed(1.0f);
    controller.setSpeed(2.0f);
    controller.setSpeed(3.0f);
    EXPECT_EQ(speeds, (std::vector<float>{2.0f, 2.0f}));
}

// The slot answers through the bool reference. Nothing is played in this test, so the true result
// comes from that answer.
TEST_F(PlaybackControllerTest, StopAllAsksEveryClipPlayer) {
    bool asked = false;
    auto c = controller.stopAllRequested.connect([&](bool& stopped) {
        asked = true;
        stopped = true;
    });
    EXPECT_TRUE(controller.stopAll()); // a clip player said it stopped something
    EXPECT_TRUE(asked);
}

} // namespace
} // namespace sonvela::playback
