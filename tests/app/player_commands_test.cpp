/*
 * Runs player commands by id and checks what they say together with the player's state, the stored
 * preferences and the checked menu items. The fixture joins a playback rig, which supplies the
 * controller, the main player and the fake server, with a fake window that records speech.
 * Playback changes state asynchronously, so a test waits through pumpUntil() before it relies on a
 * state.
 */
#include "app/commands/output_device.h"
#include "app/commands/player_commands.h"
#include "audio/device_choice.h"
#include "context/command_ids.h"
#include "context/prefs.h"
#include "fake_window_port.h"
#include "platform/audio/audio_device.h"
#include "playback/playback_rig.h"
#include "text/speed_steps.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <string_view>

namespace sonvela::app {
namespace {

using audio::ContentPlayer;

class PlayerCommandsTest : public ::testing::Test, protected test::PlaybackRig {
protected:
    // Runs before the first fixture is built, so its players already find the manual backend that
    // the sv_audio_manual_ calls below need.
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }
    void SetUp() override {
        // Set() returns the previous global configuration and leaves its deletion to the caller.
        // The file in the rig's folder keeps the tests off the user's own preferences.
        delete wxConfigBase::Set(
            new wxFileConfig("T", "T", (dir.path() / "test.conf").string(), "", wxCONFIG_USE_LOCAL_FILE));
        // The 2 s length is the "0:02" in the spoken positions below.
        ASSERT_TRUE(serveClip(2.0));
    }
    void TearDown() override {
        // TearDown() runs before any member is destroyed, so the api shuts down while the
        // controller and window still exist. The configuration goes while its folder is there,
        // since wxFileConfig writes pending changes when deleted.
        api.shutdown();
        delete wxConfigBase::Set(nullptr);
    }

    /// Runs posted callbacks and ticks the controller, as its timer would, until `done` holds.
    template <typename Pred> bool pumpUntil(Pred done) {
        // The qualified name is needed: this template hides the rig's version and would otherwise
        // call itself. The tick comes before each check, so `done` judges what the controller has
        // just done.
        return PlaybackRig::pumpUntil([&] {
            controller.tick();
            return done();
        });
    }
    bool waitFor(const ContentPlayer& p, int state) {
        return pumpUntil([&] { return p.status().state == state; });
    }
    // Clears the record first and returns a copy, so the result holds this command's speech alone
    // and a later run() doesn't alter it.
    std::vector<std::string> run(int id) {
        window.spoken.clear();
        commands.run(id);
        return window.spoken;
    }
    using Texts = std::vector<std::string>;

    // Order matters: wx starts first and ends last, and commands is built from window, so it must
    // follow it.
    wxInitializer init;
    test::FakeWindowPort window;
    PlayerCommands commands{controller, window};
};

TEST_F(PlayerCommandsTest, WithNothingLoadedEachCommandSaysSoAndStartsNothing) {
    const std::string hint = "Nothing playing. Press Space on a voxlet to play it.";
    struct Case {
        int id;
        std::string text;
    };
    const Case cases[] = {
        {cmd::kPlayPause, hint},
        {cmd::kSkipBack, hint},
        {cmd::kSkipForward, hint},
        {cmd::kStop, "Nothing playing"},
        {cmd::kNextInQueue, "End of the queue"},
        {cmd::kPreviousInQueue, "Start of the queue"},
        {cmd::kWhatsPlaying, "Nothing playing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.id), Texts{c.text}) << c.id;
    EXPECT_FALSE(controller.currentVoxlet());
    EXPECT_EQ(player.status().state, ContentPlayer::Idle);
    // An empty request list shows that no command tried to fetch a voxlet.
    EXPECT_TRUE(fake.requests().empty());
}

// On a voxlet's own page, Play or pause with nothing loaded plays that voxlet; the other commands
// still say that nothing plays.
TEST_F(PlayerCommandsTest, OnAVoxletsOwnPagePlayPlaysThatVoxlet) {
    window.voxletPage = voxlet("v1", "Dawn on the canal");
    // The skip has to come before Play, which loads the voxlet and so ends the case under test.
    EXPECT_EQ(run(cmd::kSkipForward), Texts{"Nothing playing. Press Space on a voxlet to play it."});
    const auto said = run(cmd::kPlayPause);
    // Only the absence of the hint is checked, so other speech as playback starts doesn't fail the
    // test.
    EXPECT_EQ(std::count(said.begin(), said.end(), "Nothing playing. Press Space on a voxlet to play it."),
              0);
    ASSERT_TRUE(controller.currentVoxlet());
    EXPECT_EQ(controller.currentVoxlet()->public_id, "v1");
    EXPECT_TRUE(waitFor(player, ContentPlayer::Playing));
}

TEST_F(PlayerCommandsTest, VolumeStepsClampAtBothEnds) {
    struct Case {
        float start;
        int id;
        float volume;
        const char* text;
    };
    // A step is 0.1: 0.6 goes to 0.7, while 0.05 would fall to -0.05 and is held at 0. At an end
    // the command still speaks the volume.
    const Case cases[] = {
        {1.0f, cmd::kVolumeUp, 1.0f, "Volume 100%"},
        {0.05f, cmd::kVolumeDown, 0.0f, "Volume 0%"},
        {0.6f, cmd::kVolumeUp, 0.7f, "Volume 70%"},
        {0.0f, cmd::kVolumeDown, 0.0f, "Volume 0%"},
    };
    for (const auto& c : cases) {
        controller.setVolume(c.start);
        EXPECT_EQ(run(c.id), Texts{c.text});
        EXPECT_NEAR(player.volume(), c.volume, 1e-5) << c.text;
    }
}

TEST_F(PlayerCommandsTest, SpeedGoesThroughOneRoadAndStopsAtTheEnds) {
    struct Case {
        float start;
        int id;
        float speed;
        int checked;
    };
    // Menu ids follow the steps upwards from kSpeedFirst at 0.5: +1 is 0.75, +3 is 1.25, +4 is 1.5
    // and kSpeedLast is 2.0. At an end the speed stays, but it is still checked in the menu and
    // spoken.
    const Case cases[] = {
        {1.0f, cmd::kFaster, 1.25f, cmd::kSpeedFirst + 3},
        {2.0f, cmd::kFaster, 2.0f, cmd::kSpeedLast},
        {0.5f, cmd::kSlower, 0.5f, cmd::kSpeedFirst},
        {1.0f, cmd::kSlower, 0.75f, cmd::kSpeedFirst + 1},
        {1.0f, cmd::kSpeedFirst + 4, 1.5f, cmd::kSpeedFirst + 4},
    };
    for (const auto& c : cases) {
        controller.setSpeed(c.start);
        window.checkedItems.clear();
        const auto spoken = run(c.id);
        EXPECT_FLOAT_EQ(player.speed(), c.speed) << c.id;
        EXPECT_FLOAT_EQ(Prefs::playbackSpeed(), c.speed) << c.id;
        EXPECT_EQ(window.checkedItems, std::vector<int>{c.checked}) << c.id;
        EXPECT_EQ(spoken, Texts{"Playback speed " + format::speedText(c.speed)}) << c.id;
    }
    // Spelled out because the loop builds its expected text with format::speedText() and would
    // accept whatever that returns.
    EXPECT_EQ(run(cmd::kSpeedFirst + 4), Texts{"Playback speed 1.5\xC3\x97"});

    // The start-up form: any stored number snaps to a step, silently.
    window.spoken.clear();
    window.checkedItems.clear();
    // 1.3 goes to 1.25, 0.05 away, rather than up to 1.5. The false silences only the speech; the
    // snapped speed is still stored and its menu item checked.
    commands.setSpeed(1.3f, false);
    EXPECT_FLOAT_EQ(player.speed(), 1.25f);
    EXPECT_FLOAT_EQ(Prefs::playbackSpeed(), 1.25f);
    EXPECT_EQ(window.checkedItems, std::vector<int>{cmd::kSpeedFirst + 3});
    EXPECT_TRUE(window.spoken.empty());
}

TEST_F(PlayerCommandsTest, TheMainVoxletSkipsAndPausesAndSaysWhatChanged) {
    Prefs::setSkipSeconds(20); // not a length on offer: 10 s is used
    controller.play(voxlet("v1"));
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
    // Where it landed, of how long it is.
    EXPECT_EQ(run(cmd::kSkipForward), Texts{"0:01 of 0:02"}); // held just short of the 2 s end
    // Ten seconds on would pass the end, so the position is held at 1.75 and spoken in whole
    // seconds, rounded down to 0:01. Ten back from there is below zero and lands exactly on 0.
    EXPECT_NEAR(player.status().position, 1.75, 0.01);
    EXPECT_EQ(run(cmd::kSkipBack), Texts{"0:00 of 0:02"});
    EXPECT_EQ(player.status().position, 0.0);

    // The skips may have left the Playing state, and the first press below means "pause" only from
    // there.
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
    EXPECT_EQ(run(cmd::kPlayPause), Texts{"Paused"});
    EXPECT_EQ(player.status().state, ContentPlayer::Paused);
    EXPECT_EQ(run(cmd::kPlayPause), Texts{"Playing"});
    EXPECT_EQ(player.status().state, ContentPlayer::Playing);
    EXPECT_EQ(run(cmd::kStop), Texts{"Stopped"});
    EXPECT_FALSE(controller.currentVoxlet());
}

TEST_F(PlayerCommandsTest, AnActiveClipTakesPlayPauseAndSkipsAndLeavesTheVoxletAlone) {
    ContentPlayer clipPlayer;
    // Lets Stop reach the clip. stopIfActive() stands left of the || so that it runs even when
    // another handler has already set the flag, and a set flag is never cleared.
    auto stopClip = controller.stopAllRequested.connect(
        [&](bool& stopped) { stopped = playback::stopIfActive(clipPlayer) || stopped; });
    clipPlayer.open(clip);
    clipPlayer.play();
    controller.setSecondaryPlayer(&clipPlayer, "A voice message");
    ASSERT_TRUE(waitFor(clipPlayer, ContentPlayer::Playing));

    EXPECT_EQ(run(cmd::kPlayPause), Texts{"Paused"});
    EXPECT_EQ(clipPlayer.status().state, ContentPlayer::Paused);
    // Paused, it keeps the focus: the same key resumes it.
    EXPECT_EQ(run(cmd::kPlayPause), Texts{"Playing"});
    // Only leaving Paused is asserted, so a state on the way to Playing passes too.
    EXPECT_NE(clipPlayer.status().state, ContentPlayer::Paused);

    clipPlayer.seek(1.5);
    EXPECT_EQ(run(cmd::kSkipBack), Texts{"0:00 of 0:02"});
    EXPECT_EQ(clipPlayer.status().position, 0.0);
    EXPECT_FALSE(controller.currentVoxlet());
    EXPECT_EQ(player.status().state, ContentPlayer::Idle);
    EXPECT_TRUE(fake.requests().empty()) << "no voxlet was asked for";

    ASSERT_TRUE(waitFor(clipPlayer, ContentPlayer::Playing));
    EXPECT_EQ(run(cmd::kStop), Texts{"Stopped"});
    EXPECT_EQ(clipPlayer.status().state, ContentPlayer::Idle);
    // The controller was given a pointer to this local player, so it must drop it before the
    // player goes out of scope.
    controller.forgetSecondaryPlayer(&clipPlayer);
}

TEST_F(PlayerCommandsTest, ChangingTheOutputDeviceIsStoredAndMovesThePlayingStream) {
    const char* const names[] = {"Speakers", "Headphones"};
    sv_audio_manual_set_devices(SV_AUDIO_PLAYBACK, names, 2);
    controller.play(voxlet("v1"));
    ASSERT_TRUE(waitFor(player, ContentPlayer::Playing));
    // A separate wait from the one for Playing, because the next line needs a device that isn't
    // null.
    ASSERT_TRUE(pumpUntil([] { return sv_audio_manual_last_device(SV_AUDIO_PLAYBACK) != nullptr; }));
    EXPECT_STREQ(sv_audio_manual_device_name(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK)), "");

    changeOutputDevice("Headphones", &player);
    EXPECT_EQ(Prefs::audioOutput(), "Headphones");
    EXPECT_EQ(audio::outputDeviceName(), "Headphones");
    // The stream moves on the output's own thread, after the command has returned.
    EXPECT_TRUE(pumpUntil([] {
        auto* device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
        // The string_view makes this compare the text, not the pointers; the null check covers a
        // moment without a device.
        return device && std::string_view(sv_audio_manual_device_name(device)) == "Headphones";
    }));
    EXPECT_NE(player.status().state, ContentPlayer::Failed);
    controller.stop();
    // The name is held outside the fixture, so without this reset the later tests would inherit
    // "Headphones".
    audio::setOutputDeviceName("");
}

} // namespace
} // namespace sonvela::app
