// The mixer and the slot table: blocks, clipping, delays, claims, stops, pause, the renderer's rules.
#include "engine_fixture.h"

#include "purlbeam/engine_state.h"

namespace purlbeam::test {
namespace {

// Plays buffers through the C calls, renders by pulling frames from a manual device, and checks
// samples, counters and the slots behind the handles. A play call claims a slot and returns its
// handle; a stop is a request that a mixed block normally carries out, fading the sound before the
// slot is freed. That is why many tests pull some frames between a call and its check. The log
// below records what the output tap is told.
struct TapLog {
    int calls = 0;
    uint32_t frames = 0, channels = 0;
};

// The user pointer comes back as it was given to pb_set_output_tap. Here it is a local of the
// test, so the tap has to be removed before that local goes.
void recordTap(float*, uint32_t frames, uint32_t channels, void* user) {
    auto* log = static_cast<TapLog*>(user);
    ++log->calls;
    log->frames = frames;
    log->channels = channels;
}

TEST_F(EngineTest, RequestIsSplitIntoFrameSizeBlocksAndTappedOnce) {
    // At 51200 Hz a delay of 10 ms is 512 frames: the source becomes due exactly with the third block.
    start(51200, 256);
    load("dc", constant(4096, {0.5f}));
    TapLog log;
    ASSERT_EQ(pb_set_output_tap(recordTap, &log), PB_OK);
    PbHandle h;
    ASSERT_EQ(pb_play_2d("dc", 1, 1, 1, 10, &h), PB_OK);
    // 700 frames are mixed as 256 + 256 + 188, but the tap sees the request as a whole: one call
    // with 700.
    auto out = pull(700);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.frames, 700u);
    EXPECT_EQ(log.channels, 2u);
    for (size_t f = 0; f < 512; ++f)
        ASSERT_EQ(out[2 * f], 0.0f) << f;
    // Fade-in from the block start: frame 512 is 0 (position 0 of the fade), frame 513 is above it.
    EXPECT_EQ(out[2 * 512], 0.0f);
    // Output is interleaved stereo, so 2 * f is the first channel of frame f.
    EXPECT_GT(out[2 * 513], 0.0f);
    PbDeviceStats s;
    pb_device_stats(&s);
    // The short last block counts as the 188 frames it has; whole blocks would give 768.
    EXPECT_EQ(s.framesMixed, 700u);
    ASSERT_EQ(pb_set_output_tap(nullptr, nullptr), PB_OK);
    pull(10);
    EXPECT_EQ(log.calls, 1);
}

TEST_F(EngineTest, ClipsAreCountedAboveOneNotAtMinusOne) {
    start();
    load("loud", constant(48000, {1.0f}));
    load("neg", constant(48000, {-1.0f}));
    PbHandle h;
    ASSERT_EQ(pb_play_2d("loud", 1, 1, 1.5f, 0, &h), PB_OK); // gain is stored unchanged
    pull(256);                                               // fade-in (240 frames) inside the first block
    // The fade-in block clips only in part, so the count is taken after it and the next block
    // alone is measured.
    const uint64_t afterFade = pb_clip_count();
    auto out = pull(256);
    // 1.0 * 1.5 is above 1 in each sample: 256 frames times 2 channels make 512 clips, and the
    // output is held at 1.0.
    EXPECT_EQ(pb_clip_count() - afterFade, 512u);
    EXPECT_EQ(out[0], 1.0f);
    pb_stop(h);
    // Lets the stopped sound fade out and free its slot, so that it adds nothing to the next
    // measurement.
    pull(512);
    ASSERT_EQ(pb_play_2d("neg", 1, 1, 1.0f, 0, &h), PB_OK);
    pull(256);
    const uint64_t before = pb_clip_count();
    out = pull(256);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(pb_clip_count(), before);
}

TEST_F(EngineTest, UnknownKeyAndNullKey) {
    start();
    // Any value but -1 will do: the check below shows that a failed play overwrites the handle.
    PbHandle h = 5;
    EXPECT_EQ(pb_play_2d("never", 0, 1, 1, 0, &h), PB_ERROR_BUFFER_NOT_FOUND);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(pb_play_3d(nullptr, 0, 0, 0, 0, 1, 1, 10, 0, &h), PB_ERROR_INVALID_ARGS);
}

TEST_F(EngineTest, FullTableFailsThenReclaimsAStoppingSlot) {
    start(48000, 256, 4);
    load("dc", constant(48000, {0.1f}));
    PbHandle h[4];
    for (auto& x : h)
        ASSERT_EQ(pb_play_2d("dc", 1, 1, 1, 0, &x), PB_OK);
    PbHandle extra;
    EXPECT_EQ(pb_play_2d("dc", 1, 1, 1, 0, &extra), PB_ERROR_NO_FREE_SOURCE);
    uint64_t claims, ended, failed, reclaimed;
    pb_source_counts(nullptr, nullptr, nullptr, nullptr, nullptr, &claims, &ended, &failed, &reclaimed);
    // Only successful claims count here: four, with the refused fifth under failed.
    EXPECT_EQ(claims, 4u);
    EXPECT_EQ(failed, 1u);
    // No block is pulled after this stop, so the slot is still stopping when the next play needs
    // it. With no free slot left, that play takes this one over.
    ASSERT_EQ(pb_stop(h[2]), PB_OK);
    int32_t stopping = 0;
    pb_source_counts(nullptr, nullptr, nullptr, &stopping, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(stopping, 1);
    ASSERT_EQ(pb_play_2d("dc", 1, 1, 1, 0, &extra), PB_OK);
    // The slot index is the same but the handle differs, which is what lets the engine tell the
    // old handle from the new one.
    EXPECT_EQ(pb_handle_index(extra), pb_handle_index(h[2]));
    EXPECT_NE(extra, h[2]);
    pb_source_counts(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ended, nullptr, &reclaimed);
    EXPECT_EQ(reclaimed, 1u);
    // A reclaimed source also counts as ended, so the two counters overlap and must not be added
    // up.
    EXPECT_EQ(ended, 1u);
    EXPECT_EQ(pb_is_playing(h[2]), 0); // the stale handle no longer matches
    EXPECT_EQ(pb_is_playing(extra), 1);
    EXPECT_EQ(pb_stop(h[2]), PB_OK); // stale: stops nothing
    EXPECT_EQ(pb_is_playing(extra), 1);
}

TEST_F(EngineTest, DelayedSourceBecomesDueAndEarlyStopEndsIt) {
    start(48000, 256);
    load("dc", constant(48000, {0.5f}));
    pull(1000);
    PbHandle h;
    ASSERT_EQ(pb_play_2d("dc", 1, 1, 1, 100, &h), PB_OK);
    // The delay counts from the frames mixed so far: 1000 + 100 ms * 48 frames = 5800.
    EXPECT_EQ(slotOf(h)->startFrame.load(), 1000u + 4800u);
    EXPECT_EQ(pb_is_playing(h), 1);
    // The source has not sounded yet, so there is nothing to fade: it ends in the call itself,
    // without a block being pulled.
    ASSERT_EQ(pb_stop(h), PB_OK);
    EXPECT_EQ(pb_is_playing(h), 0);
    PbHandle done[4];
    ASSERT_EQ(pb_finished_sources(done, 4), 1);
    EXPECT_EQ(done[0], h);
    // Each finished handle is handed out once; the first call has emptied the list.
    EXPECT_EQ(pb_finished_sources(done, 4), 0);
}

TEST_F(EngineTest, SettersClampAndPlayStoresUnchanged) {
    start();
    load("dc", constant(4800, {0.5f}));
    PbHandle h;
    ASSERT_EQ(pb_play_2d("dc", 1, 10.0f, 1, 0, &h), PB_OK);
    EXPECT_EQ(slotOf(h)->pitch.load(), 10.0f);
    // The setter's limits are 0.1 and 4, although play stored 10 untouched. NaN needs its own
    // care, as it compares false with both limits; it must come out as 0.1.
    const struct { float in, pitch; } pitches[] = {{10, 4}, {0, 0.1f}, {1.5f, 1.5f}, {std::nanf(""), 0.1f}};
    for (auto c : pitches) {
        pb_source_set_pitch(h, c.in);
        EXPECT_EQ(slotOf(h)->pitch.load(), c.pitch);
    }
    pb_source_set_gain(h, 3);
    EXPECT_EQ(slotOf(h)->gain.load(), 1.0f);
    pb_source_set_gain(h, -1);
    EXPECT_EQ(slotOf(h)->gain.load(), 0.0f);
    pb_source_set_directivity(h, 0, 0, 0, 2, 0.01f);
    // A direction of length zero can't be normalized, so it becomes the z axis. Weight 2 is held
    // to 1 and power 0.01 is raised to 0.1.
    EXPECT_EQ(slotOf(h)->dirZ.load(), 1.0f);
    EXPECT_EQ(slotOf(h)->dirWeight.load(), 1.0f);
    EXPECT_EQ(slotOf(h)->dirPower.load(), 0.1f);
    pb_source_set_directivity(h, 3, 0, 4, 0.5f, 2);
    // (3, 0, 4) has length 5, which gives 0.6 and 0.8.
    EXPECT_FLOAT_EQ(slotOf(h)->dirX.load(), 0.6f);
    EXPECT_FLOAT_EQ(slotOf(h)->dirZ.load(), 0.8f);
    pb_set_rear_pitch(0.1f);
    EXPECT_EQ(engine().rearPitch.load(), 0.5f);
    pb_set_master_gain(7);
    EXPECT_EQ(engine().masterGain.load(), 1.0f);
}

TEST_F(EngineTest, PauseHoldsPositionAndStoppedPausedSourceStaysLive) {
    start();
    load("dc", constant(48000, {0.5f}));
    PbHandle h;
    ASSERT_EQ(pb_play_2d("dc", 0, 1, 1, 0, &h), PB_OK);
    pull(512);
    pb_pause(h);
    const double at = slotOf(h)->playPosition;
    auto out = pull(512);
    EXPECT_EQ(slotOf(h)->playPosition, at);
    // The whole pull after the pause is silent, so pausing cuts at once where stopping fades.
    EXPECT_EQ(rms(out, 0), 0.0);
    EXPECT_EQ(pb_is_playing(h), 1);
    // The stop request is kept, but a paused source is not mixed, so its fade can't run and the
    // slot stays taken until the resume.
    pb_stop(h);
    pull(512);
    EXPECT_EQ(slotOf(h)->state.load(), int(kPlaying)); // still live while paused
    pb_resume(h);
    pull(512);
    EXPECT_EQ(slotOf(h)->state.load(), int(kFree));
}

TEST_F(EngineTest, NonLoopingBufferEndsInsideTheBlockThatPassesItsEnd) {
    const struct {
        uint32_t block;
        int blocksWithSound;
    } cases[] = {{256, 3}, {64, 16}};
    for (auto c : cases) {
        start(48000, c.block);
        load("k", constant(1000, {0.5f}));
        PbHandle h;
        ASSERT_EQ(pb_play_2d("k", 0, 1, 1, 0, &h), PB_OK);
        int sounding = 0;
        // Stops once the slot is free; 20 blocks are enough for both sizes, as 20 * 64 = 1280
        // frames pass the 1000 of the buffer.
        for (int b = 0; b < 20 && slotOf(h)->state.load() != kFree; ++b) {
            auto out = pull(c.block);
            sounding += rms(out, 0) > 0;
        }
        EXPECT_EQ(sounding, c.blocksWithSound) << c.block;
        PbHandle done[2];
        // A sound that runs out by itself is reported just like a stopped one.
        EXPECT_EQ(pb_finished_sources(done, 2), 1);
        // Ends the engine so that the next case can start one with another block size.
        pb_shutdown();
    }
}

TEST_F(EngineTest, LoopingTwoFrameBufferAtPitchFourStaysInside) {
    start();
    load("two", {0.25f, 0.75f});
    PbHandle h;
    // Each output frame advances 4 frames in a buffer of 2. Taking the length off once leaves 4 -
    // 2 = 2, still outside, so the wrap has to remove as many lengths as fit.
    ASSERT_EQ(pb_play_2d("two", 1, 4.0f, 1, 0, &h), PB_OK);
    pull(100);
    EXPECT_LT(slotOf(h)->playPosition, 2.0);
    EXPECT_EQ(pb_is_playing(h), 1);
}

TEST(PurlbeamRender, AirAbsorptionBandsNeverAmplify) {
    // The values are those of the exponential series up to the fourth power: 1 - 0.5 + 0.125 -
    // 0.0208 + 0.0026 = 0.6068.
    EXPECT_NEAR(airAbsorptionBand(-0.5f), 0.6068f, 1e-3);
    EXPECT_NEAR(airAbsorptionBand(-1.0f), 0.375f, 1e-3);
    // The bare series would give 0.3333 here, because it rises again below about -1.6. Holding its
    // minimum keeps more absorption from sounding louder.
    EXPECT_NEAR(airAbsorptionBand(-2.0f), 0.2704f, 1e-3); // held at the series' lowest point
    EXPECT_EQ(airAbsorptionBand(0.5f), 1.0f);
    EXPECT_EQ(airAbsorptionBand(-4.5f), 0.0f);
    float last = 1.0f;
    for (float x = 0; x >= -4.0f; x -= 0.01f) {
        const float v = airAbsorptionBand(x);
        ASSERT_LE(v, 1.0f);
        // The small allowance is for float rounding only.
        ASSERT_LE(v, last + 1e-6f) << x;
        last = v;
    }
}

TEST_F(EngineTest, OutOfRangeSourcesAndStreamRangeFactor) {
    start();
    load("dc", constant(48000, {0.5f}));
    PbHandle h;
    // Maximum distance 0: out of range anywhere but exactly at the listener.
    ASSERT_EQ(pb_play_3d("dc", 0.5f, 0, 0, 1, 1, 1, 0, 0, &h), PB_OK);
    auto out = pull(1024);
    EXPECT_EQ(rms(out, 0), 0.0);
    EXPECT_EQ(slotOf(h)->playPosition, 0.0); // a looping buffer out of range stands still
    // Distance 0 is not beyond a maximum of 0, so the source is now in range and starts to move.
    pb_source_set_position(h, 0, 0, 0);
    out = pull(1024);
    EXPECT_GT(rms(out, 0) + rms(out, 1), 0.0);
    // An out-of-range source with a stop requested ends at once.
    pb_source_set_position(h, 50, 0, 0);
    pb_stop(h);
    pull(256);
    EXPECT_EQ(slotOf(h)->state.load(), int(kFree));
}

TEST_F(EngineTest, AreaSourceContainingTheListenerIsAtDistanceZero) {
    start();
    load("dc", constant(48000, {0.5f}));
    PbHandle h;
    ASSERT_EQ(pb_play_3d("dc", 100, 0, 0, 1, 1, 1, 5, 0, &h), PB_OK);
    auto out = pull(2048);
    EXPECT_EQ(rms(out, 0), 0.0);
    // The box from -1 to 1 encloses the listener at the origin, so the distance is 0 although the
    // source's own point is still 100 away.
    pb_source_set_area(h, -1, -1, -1, 1, 1, 1);
    out = pull(4096);
    // Measured from frame 2048 on, which leaves the beginning of the sound out of the level.
    EXPECT_GT(rms(out, 0, 2048), 0.1);
    pb_source_clear_area(h);
    // With the area gone the point at 100 counts again; this pull gives the sound time to fade
    // before silence is checked.
    pull(1024);
    out = pull(1024);
    EXPECT_EQ(rms(out, 0), 0.0);
}

TEST_F(EngineTest, ReclaimWhileAnotherThreadMixesIsSafe) {
    start(48000, 128, 8);
    load("dc", constant(4800, {0.1f}));
    std::atomic<bool> stop{false};
    // Pulls blocks while the main thread claims and stops slots, so a slot may be reclaimed in the
    // middle of mixing.
    std::thread mixer([&] {
        std::vector<float> out(2 * 128);
        while (!stop.load())
            sv_audio_manual_pull(m_device, out.data(), 128);
    });
    for (int i = 0; i < 300; ++i) {
        PbHandle h;
        // Sources with an even i loop and are never stopped, so they gradually fill the 8 slots
        // and later plays may fail. The test accepts that, and reads the handle only after a
        // success.
        if (pb_play_3d("dc", float(i % 5), 0, 1, 1, 1, 1, 50, 0, &h) == PB_OK && i % 2)
            pb_stop(h);
    }
    // The flag must be set before the join, or the mixing loop would never end.
    stop.store(true);
    mixer.join();
    uint64_t claims = 0, reclaimed = 0;
    pb_source_counts(nullptr, nullptr, nullptr, nullptr, nullptr, &claims, nullptr, nullptr, &reclaimed);
    // More claims than the 8 slots prove that at least one slot was used again.
    EXPECT_GT(claims, 8u);
}

} // namespace
} // namespace purlbeam::test
