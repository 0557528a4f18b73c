// Lifecycle, handles, results, device listing and statistics.
#include "engine_fixture.h"

#include "purlbeam/engine_state.h"

namespace purlbeam::test {
namespace {

// Exercises the engine's public calls around its life: packing handles, rounding the slot count,
// starting, failing to start, answering while stopped, switching outputs, counting callbacks and
// replacing the HRTF. The plain tests call pure functions without an engine, while the EngineTest
// ones start one through start() or, where the configuration or the result matters, through
// pb_init. Device failures are provoked with sv_audio_manual_fail_opens(1), which makes just the
// next open fail, so the call after it can show the recovery.
TEST(PurlbeamHandles, PackAndUnpack) {
    const PbHandle h = pb_make_handle(5, 7);
    // The index fills the low 16 bits and the generation starts above them: 7 * 65536 + 5 =
    // 458757.
    EXPECT_EQ(h, 7 * 65536 + 5);
    EXPECT_EQ(pb_handle_index(h), 5u);
    EXPECT_EQ(pb_handle_generation(h), 7u);
    // Only the low 16 bits of the index are kept; the generation keeps all 32 bits.
    EXPECT_EQ(pb_handle_index(pb_make_handle(0x12345, 1)), 0x2345u);
    // Even the largest generation ends at bit 47, so a packed handle is never negative and -1
    // stays free to mean no handle.
    EXPECT_EQ(pb_handle_generation(pb_make_handle(0, 0xffffffffu)), 0xffffffffu);
}

TEST(PurlbeamResults, NamesAndUnknownCodes) {
    EXPECT_STREQ(pb_result_name(0), "PB_OK");
    EXPECT_STREQ(pb_result_name(6), "PB_ERROR_PHONON_FAILED");
    EXPECT_STREQ(pb_result_name(10), "PB_ERROR_DECODE_FAILED");
    EXPECT_STREQ(pb_result_name(-1), "PB_ERROR_UNKNOWN");
    EXPECT_STREQ(pb_result_name(11), "PB_ERROR_UNKNOWN");
}

TEST_F(EngineTest, DefaultsWithNullConfig) {
    ASSERT_EQ(pb_init(nullptr), PB_OK);
    EXPECT_EQ(pb_sample_rate(), 44100u);
    int32_t freeSlots = 0;
    ASSERT_EQ(
        pb_source_counts(&freeSlots, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        PB_OK);
    EXPECT_EQ(freeSlots, 2048);
    // A second start is refused and must leave the running engine as it was, hence the rate is
    // read again.
    EXPECT_EQ(pb_init(nullptr), PB_ERROR_ALREADY_INITIALIZED);
    EXPECT_EQ(pb_sample_rate(), 44100u);
    EXPECT_EQ(pb_shutdown(), PB_OK);
    EXPECT_EQ(pb_shutdown(), PB_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(pb_is_initialized(), 0);
    // Without an engine these getters answer 0, as they have no result code to return.
    EXPECT_EQ(pb_sample_rate(), 0u);
    EXPECT_EQ(pb_clip_count(), 0u);
}

TEST(PurlbeamSlots, CountIsRoundedUpAndCappedAtTheIndexRange) {
    const struct {
        // Counts go up to the next power of two, 3 to 4 and 2049 to 4096, and 0 picks the default.
        // The cap is 65536 because a handle holds a 16-bit index. The largest request would round
        // to 2^32, which does not fit in 32 bits, yet has to land on the cap.
        uint32_t asked, slots;
    } cases[] = {{0, 2048},      {1, 1},         {3, 4},          {2048, 2048},        {2049, 4096},
                 {65536, 65536}, {65537, 65536}, {100000, 65536}, {0xffffffffu, 65536}};
    for (const auto& c : cases)
        EXPECT_EQ(slotCountFor(c.asked), c.slots) << c.asked;
}

TEST_F(EngineTest, RunningEngineHasTheRoundedSlotCount) {
    for (uint32_t asked : {3u, 2049u}) {
        PbConfig cfg{48000, 256, asked, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0};
        ASSERT_EQ(pb_init(&cfg), PB_OK) << asked;
        int32_t freeSlots = 0;
        pb_source_counts(&freeSlots, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(uint32_t(freeSlots), slotCountFor(asked)) << asked;
        // Needed in each round, since pb_init refuses to start over a running engine.
        pb_shutdown();
    }
}

TEST_F(EngineTest, NotRunningAnswers) {
    // Starts at a value no failure returns, so that the -1 below must have been written by the
    // failed call.
    PbHandle h = 123;
    EXPECT_EQ(pb_play_2d("x", 0, 1, 1, 0, &h), PB_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(pb_stop(0), PB_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(pb_is_playing(0), 0);
    PbHandle list[4];
    EXPECT_EQ(pb_finished_sources(list, 4), 0);
    EXPECT_EQ(pb_set_debug_log(&h), PB_OK);
    PbDeviceStats stats;
    // Filled with a nonzero pattern, so the zeros found below prove that the call clears the
    // struct even when it fails.
    std::memset(&stats, 0xab, sizeof stats);
    // The null pointer is reported ahead of the missing engine, so arguments are checked first.
    EXPECT_EQ(pb_device_stats(nullptr), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(pb_device_stats(&stats), PB_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(stats.callbacks, 0u);
    EXPECT_EQ(stats.backend[0], '\0');
}

TEST_F(EngineTest, ListAndSelectOutputs) {
    const char* names[] = {"Speakers", "Headset"};
    sv_audio_manual_set_devices(SV_AUDIO_PLAYBACK, names, 2);
    start();
    PbOutputInfo out[4];
    int32_t count = -1;
    // With no room given, the call succeeds and reports 0: the count is of entries written, not of
    // outputs present.
    EXPECT_EQ(pb_list_outputs(out, 0, &count), PB_OK);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(pb_list_outputs(out, 4, &count), PB_OK);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(out[1].name, "Headset");
    EXPECT_EQ(out[1].index, 1);
    EXPECT_NE(out[0].isDefault, 0);

    // Two outputs exist, so 2 is the first index out of range. It is refused before the current
    // device is touched.
    EXPECT_EQ(pb_select_output(2), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK), m_device); // the current device stays
    ASSERT_EQ(pb_select_output(1), PB_OK);
    // Selecting an output opens a new device, and the old pointer must not be pulled any more.
    m_device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
    EXPECT_STREQ(sv_audio_manual_device_name(m_device), "Headset");

    // A device that fails to open leaves the engine running without one.
    sv_audio_manual_fail_opens(1);
    EXPECT_EQ(pb_select_output(0), PB_ERROR_DEVICE_FAILED);
    PbDeviceStats stats;
    // The engine still runs, but the statistics belong to a device, and without one they answer as
    // if nothing were started.
    EXPECT_EQ(pb_device_stats(&stats), PB_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(pb_is_initialized(), 1);
    ASSERT_EQ(pb_select_output(0), PB_OK);
    m_device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
    EXPECT_EQ(pb_device_stats(&stats), PB_OK);
    const char* one[] = {"Manual output"};
    // The list is kept by the manual backend and TearDown does not reset it, so later tests in
    // this process would otherwise find two outputs.
    sv_audio_manual_set_devices(SV_AUDIO_PLAYBACK, one, 1);
}

TEST_F(EngineTest, FailedDeviceLeavesEngineStoppedAndRestartable) {
    sv_audio_manual_fail_opens(1);
    PbConfig c{48000, 256, 16, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0};
    EXPECT_EQ(pb_init(&c), PB_ERROR_DEVICE_FAILED);
    EXPECT_EQ(pb_is_initialized(), 0);
    // The same configuration works at the second try: the failed start left nothing behind that
    // blocks another.
    EXPECT_EQ(pb_init(&c), PB_OK);
}

TEST_F(EngineTest, StatisticsCountCallbacksAndResetMaxRequest) {
    start();
    // Larger than the 256-frame period, yet counted as one callback with a request of 700. With
    // the next pull that makes 2 callbacks and 800 frames.
    pull(700);
    pull(100);
    PbDeviceStats s;
    ASSERT_EQ(pb_device_stats(&s), PB_OK);
    EXPECT_EQ(s.sampleRate, 48000u);
    EXPECT_EQ(s.periodFrames, 256u);
    EXPECT_EQ(s.callbacks, 2u);
    EXPECT_EQ(s.maxRequest, 700u);
    EXPECT_EQ(s.framesMixed, 800u);
    EXPECT_STREQ(s.backend, "manual");
    pull(50);
    ASSERT_EQ(pb_device_stats(&s), PB_OK);
    // Reading the statistics resets the maximum, so only the pull since the last read counts: 50,
    // not 700.
    EXPECT_EQ(s.maxRequest, 50u);
}

TEST_F(EngineTest, HrtfReplacementFailureKeepsTheCurrentOne) {
    start();
    EXPECT_EQ(pb_load_hrtf_file("/nonexistent/file.sofa"), PB_ERROR_PHONON_FAILED);
    const char junk[] = "not a sofa file";
    EXPECT_EQ(pb_load_hrtf_memory(junk, sizeof junk), PB_ERROR_PHONON_FAILED);
    // A null source is a valid choice and succeeds, unlike one that cannot be read.
    EXPECT_EQ(pb_load_hrtf_file(nullptr), PB_OK);
    EXPECT_EQ(pb_load_hrtf_memory(nullptr, 0), PB_OK);
    // Mixes a block after the failed and the successful replacements; pull itself expects success.
    pull(256);
}

TEST_F(EngineTest, InitWithUnreadableHrtfFails) {
    PbConfig c{48000, 256, 16, "/nonexistent/file.sofa", 0, 0, 0, 0, nullptr, nullptr, 0};
    // At the start an unreadable file stops the whole engine from coming up, whereas on a running
    // one only the replacement fails.
    EXPECT_EQ(pb_init(&c), PB_ERROR_PHONON_FAILED);
    EXPECT_EQ(pb_is_initialized(), 0);
}

} // namespace
} // namespace purlbeam::test
