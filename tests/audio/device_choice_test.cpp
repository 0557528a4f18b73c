/*
 * Checks how playback devices are listed and how a saved name is matched to one, using a device
 * list planted in the manual backend. Both that list and the chosen output name belong to the
 * process, so each test's teardown puts them back.
 */
#include "audio/device_choice.h"

#include "platform/audio/audio_device.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace sonvela::audio {
namespace {

class DeviceChoiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }
    void TearDown() override {
        const char* one[] = {"Default"};
        sv_audio_manual_set_devices(SV_AUDIO_PLAYBACK, one, 1);
        setOutputDeviceName("");
    }
};

TEST_F(DeviceChoiceTest, ListsTheDefaultFirstAndResolvesExactNamesOnly) {
    const char* names[] = {"Speakers", "Headset", "Headset"};
    sv_audio_manual_set_devices(SV_AUDIO_PLAYBACK, names, 3);
    auto listed = playbackDeviceNames();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), "Speakers");
    // Two devices with one name are both listed, not merged.
    EXPECT_EQ(listed.size(), 3u);

    EXPECT_EQ(resolveDevice(DeviceKind::Playback, "Headset"), "Headset");
    {
        test::LogCapture log;
        // Case matters: a name that isn't found gives no device and one log line.
        EXPECT_FALSE(resolveDevice(DeviceKind::Playback, "headset"));
        EXPECT_TRUE(log.contains("audio: \"headset\" isn't there, using the default"));
    }
    {
        test::LogCapture log;
        // An empty name asks for the default, so nothing is logged.
        EXPECT_FALSE(resolveDevice(DeviceKind::Playback, ""));
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(DeviceChoiceTest, OutputNameIsOneProcessWideSetting) {
    EXPECT_EQ(outputDeviceName(), "");
    setOutputDeviceName("Headset");
    EXPECT_EQ(outputDeviceName(), "Headset");
}

} // namespace
} // namespace sonvela::audio
