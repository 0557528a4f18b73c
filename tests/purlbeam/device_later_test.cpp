// An engine that opens its output behind it (PbConfig.deviceLater), on the manual device: starting,
// a change of output and the shutdown return while the device layer holds an open, as a stalled
// sound server does; the listener hears, on the device's thread, what became of the device, and
// nothing after the shutdown; an output lost with its server comes back by itself and mixes again.
#include "engine_fixture.h"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace purlbeam::test {
namespace {

/// What the engine's listener was told, from the device's thread.
struct DeviceEvents {
    std::mutex lock;
    std::vector<int32_t> events;

    static void onEvent(int32_t event, void* user) {
        auto* self = static_cast<DeviceEvents*>(user);
        std::lock_guard guard(self->lock);
        self->events.push_back(event);
    }
    int count(int32_t event) {
        std::lock_guard guard(lock);
        return int(std::count(events.begin(), events.end(), event));
    }
    size_t size() {
        std::lock_guard guard(lock);
        return events.size();
    }
};

/// Whether the output the engine opened mixes: a pull reaches its callback.
bool mixes() {
    std::vector<float> out(256 * 2);
    PbDeviceStats before{}, after{};
    if (pb_device_stats(&before) != PB_OK || sv_audio_manual_pull_last(out.data(), 256) != SV_AUDIO_OK)
        return false;
    return pb_device_stats(&after) == PB_OK && after.callbacks > before.callbacks;
}

bool lastOutputIs(std::string_view name) {
    const SvAudioDevice* device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
    return device && name == sv_audio_manual_device_name(device);
}

class DeviceLaterTest : public EngineTest {
protected:
    void TearDown() override {
        sv_audio_manual_hold_opens(0);
        sv_audio_manual_set_server_down(0);
        EngineTest::TearDown();
    }
    DeviceEvents heard;
};

TEST_F(DeviceLaterTest, TheOutputOpensBehindTheEngineComesBackAfterALossAndIsToldOfOnItsThread) {
    const char* names[] = {"Speakers", "Headset"};
    sv_audio_manual_set_devices(SV_AUDIO_PLAYBACK, names, 2);
    sv_audio_manual_hold_opens(1);
    PbConfig c{};
    c.sampleRate = 48000;
    c.frameSize = 256;
    c.maxSources = 64;
    c.deviceLater = 1;
    c.deviceListener = &DeviceEvents::onEvent;
    c.deviceListenerUser = &heard;
    ASSERT_EQ(pb_init(&c), PB_OK) << "started while the open is held";
    ASSERT_TRUE(eventually([] { return sv_audio_manual_held_opens() == 1; }));
    EXPECT_EQ(heard.size(), 0u);
    sv_audio_manual_hold_opens(0);
    ASSERT_TRUE(eventually([&] { return heard.count(PB_DEVICE_OPENED) == 1; }));
    EXPECT_TRUE(eventually(mixes));

    // The server goes and comes back: lost once, back once, mixing again.
    sv_audio_manual_set_server_down(1);
    ASSERT_TRUE(eventually([&] { return heard.count(PB_DEVICE_LOST) == 1; }));
    sv_audio_manual_set_server_down(0);
    ASSERT_TRUE(eventually([&] { return heard.count(PB_DEVICE_BACK) == 1; }));
    EXPECT_TRUE(eventually(mixes));

    // A change of output returns while the new one's open is held, and plays there once it opens.
    sv_audio_manual_hold_opens(1);
    EXPECT_EQ(pb_select_output(1), PB_OK);
    ASSERT_TRUE(eventually([] { return sv_audio_manual_held_opens() == 1; }));
    sv_audio_manual_hold_opens(0);
    EXPECT_TRUE(eventually([] { return lastOutputIs("Headset"); }));
    EXPECT_TRUE(eventually(mixes));

    // The shutdown returns while an open is held; the open finishes behind, closed and told nobody.
    sv_audio_manual_hold_opens(1);
    EXPECT_EQ(pb_select_output(0), PB_OK);
    ASSERT_TRUE(eventually([] { return sv_audio_manual_held_opens() == 1; }));
    const size_t told = heard.size();
    pb_shutdown();
    sv_audio_manual_hold_opens(0);
    // No open waits any more (the held one has made its device) and no device is left.
    EXPECT_TRUE(eventually([] {
        return sv_audio_manual_held_opens() == 0 && sv_audio_manual_last_device(SV_AUDIO_PLAYBACK) == nullptr;
    }));
    EXPECT_EQ(heard.size(), told);
    EXPECT_EQ(heard.count(PB_DEVICE_FAILED), 0);
}

} // namespace
} // namespace purlbeam::test
