// A device and the thread that owns it, on the manual backend: asks return while the device layer
// holds an open, as a stalled sound server does, and the news comes afterwards on the caller's queue;
// a device lost with its server is opened again, as it was, once the server is back, and each loss
// and return is told once.
#include "platform/audio/device_owner.h"

#include "support/ui_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace sonvela::audio {
namespace {

using namespace std::chrono_literals;

struct CallbackFrames {
    std::atomic<uint32_t> frames{0};
    static void onData(void* user, float*, const float*, uint32_t frames) {
        static_cast<CallbackFrames*>(user)->frames.fetch_add(frames);
    }
};

class DeviceOwnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }
    void TearDown() override {
        sv_audio_manual_hold_opens(0);
        sv_audio_manual_set_server_down(0);
        sv_audio_manual_fail_opens(0);
    }

    DeviceOwner::Options options(bool reopenUnplugged = false) {
        DeviceOwner::Options o;
        o.thread = "test-device";
        o.config = sv_audio_device_config_init(SV_AUDIO_CAPTURE);
        o.config.channels = 1;
        o.config.dataCallback = &CallbackFrames::onData;
        o.config.user = heard.get();
        o.keep = heard;
        o.post = ui.poster();
        o.news = [this](DeviceNews news, SvAudioResult) { told.push_back(news); };
        o.retryEvery = 5ms;
        o.reopenUnplugged = reopenUnplugged;
        return o;
    }
    /// Whether the open capture device takes a block: it is there and started.
    static bool takesInput() {
        const std::vector<float> block(480, 0.1f);
        return sv_audio_manual_push_last(block.data(), 480) == SV_AUDIO_OK;
    }
    bool toldAtLeast(size_t count) {
        return ui.pollUntil([&] { return told.size() >= count; });
    }

    sonvela::test::UiQueue ui;
    std::shared_ptr<CallbackFrames> heard = std::make_shared<CallbackFrames>();
    std::vector<DeviceNews> told; ///< on the UI queue only
};

TEST_F(DeviceOwnerTest, AsksReturnWhileAnOpenIsHeldAndTheNewsComesOnTheCallersQueue) {
    sv_audio_manual_hold_opens(1);
    DeviceOwner owner(options());
    owner.open(true);
    ASSERT_TRUE(ui.pollUntil([] { return sv_audio_manual_held_opens() == 1; }));
    // Every ask of a device whose open the layer holds returns; none is carried out yet.
    owner.pause(true);
    owner.pause(false);
    owner.stop();
    owner.start();
    EXPECT_FALSE(owner.isOpen());
    ui.drain();
    EXPECT_TRUE(told.empty()) << "nothing is told before the open is done";

    sv_audio_manual_hold_opens(0);
    ASSERT_TRUE(toldAtLeast(1));
    EXPECT_EQ(told, std::vector<DeviceNews>{DeviceNews::Opened});
    EXPECT_TRUE(owner.isOpen());
    EXPECT_TRUE(ui.pollUntil([] { return takesInput(); })) << "started, as the last ask wanted";
    owner.pause(true);
    EXPECT_TRUE(ui.pollUntil([] { return !takesInput(); })) << "a paused device takes nothing";
    owner.close();
    EXPECT_TRUE(ui.pollUntil([] { return sv_audio_manual_last_device(SV_AUDIO_CAPTURE) == nullptr; }));
    ui.drain();
    EXPECT_EQ(told.size(), 1u);
}

// The server goes and comes back: lost once, tried again meanwhile without a word, back once, and
// as it was asked to be (started or paused).
TEST_F(DeviceOwnerTest, ADeviceLostWithItsServerIsOpenedAgainAsItWasOnceTheServerIsBack) {
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "started");
        told.clear();
        DeviceOwner owner(options());
        owner.open(true);
        if (paused)
            owner.pause(true);
        ASSERT_TRUE(toldAtLeast(1));
        ASSERT_EQ(told.back(), DeviceNews::Opened);

        sv_audio_manual_set_server_down(1);
        ASSERT_TRUE(toldAtLeast(2));
        EXPECT_EQ(told.back(), DeviceNews::Lost);
        EXPECT_TRUE(ui.pollUntil([] { return sv_audio_manual_last_device(SV_AUDIO_CAPTURE) == nullptr; }))
            << "the lost device is closed";
        EXPECT_TRUE(owner.isLost());
        // While the server stays away the owner keeps trying; the member hears nothing more.
        ui.runUntil([] { return false; }, 100ms);
        EXPECT_EQ(told.size(), 2u);

        sv_audio_manual_set_server_down(0);
        ASSERT_TRUE(toldAtLeast(3));
        EXPECT_EQ(told.back(), DeviceNews::Back);
        EXPECT_FALSE(owner.isLost());
        if (paused) {
            EXPECT_FALSE(takesInput());
            owner.pause(false);
        }
        EXPECT_TRUE(ui.pollUntil([] { return takesInput(); }));
        ui.runUntil([] { return false; }, 50ms);
        EXPECT_EQ(told.size(), 3u);
    }
}

// What an open that fails, or a device that goes alone, leaves: a first open that fails is told and
// not tried again; an unplugged device is told and left to the user, or opened again at once where
// the options ask for that.
TEST_F(DeviceOwnerTest, AFailedOpenIsToldOnceAndADeviceThatWentAloneAsTheOptionsSay) {
    {
        SCOPED_TRACE("a first open that fails");
        sv_audio_manual_fail_opens(1);
        DeviceOwner owner(options());
        owner.open(true);
        ASSERT_TRUE(toldAtLeast(1));
        EXPECT_EQ(told, std::vector<DeviceNews>{DeviceNews::Failed});
        ui.runUntil([] { return false; }, 50ms);
        EXPECT_EQ(told.size(), 1u);
        EXPECT_EQ(sv_audio_manual_last_device(SV_AUDIO_CAPTURE), nullptr) << "not tried again";
        owner.open(true);
        ASSERT_TRUE(toldAtLeast(2));
        EXPECT_EQ(told.back(), DeviceNews::Opened) << "the next open tries again";
    }
    for (bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "unplugged, opened again" : "unplugged, left to the user");
        told.clear();
        DeviceOwner owner(options(reopen));
        owner.open(true);
        ASSERT_TRUE(toldAtLeast(1));
        SvAudioDevice* first = sv_audio_manual_last_device(SV_AUDIO_CAPTURE);
        sv_audio_manual_signal_lost(first);
        ASSERT_TRUE(toldAtLeast(2));
        EXPECT_EQ(told[1], DeviceNews::Unplugged);
        if (reopen) {
            ASSERT_TRUE(toldAtLeast(3));
            EXPECT_EQ(told[2], DeviceNews::Opened);
            EXPECT_TRUE(ui.pollUntil([] { return takesInput(); }));
        } else {
            EXPECT_EQ(sv_audio_manual_last_device(SV_AUDIO_CAPTURE), first) << "left as it is";
            EXPECT_FALSE(owner.isLost());
        }
    }
}

// An owner that goes while its device layer holds an open returns at once and tells nothing
// afterwards; its thread finishes behind, with what the callback reads still there.
TEST_F(DeviceOwnerTest, AnOwnerGoesWithoutWaitingForAHeldOpen) {
    sv_audio_manual_hold_opens(1);
    std::weak_ptr<CallbackFrames> kept = heard;
    {
        DeviceOwner owner(options());
        owner.open(true);
        ASSERT_TRUE(ui.pollUntil([] { return sv_audio_manual_held_opens() == 1; }));
        heard.reset();
    }
    EXPECT_FALSE(kept.expired()) << "the thread still holds what the callback reads";
    sv_audio_manual_hold_opens(0);
    EXPECT_TRUE(ui.pollUntil([] { return sv_audio_manual_last_device(SV_AUDIO_CAPTURE) == nullptr; }))
        << "the open it finished is closed behind";
    EXPECT_TRUE(ui.pollUntil([&] { return kept.expired(); })) << "and let go once the thread is done";
    ui.drain();
    EXPECT_TRUE(told.empty());
}

} // namespace
} // namespace sonvela::audio
