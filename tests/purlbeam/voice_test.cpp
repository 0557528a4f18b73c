// Pushed voices: ring sizes, priming, drops, flushes, underruns, drift control and the filter table.
#include "engine_fixture.h"

#include "purlbeam/engine_state.h"
#include "purlbeam/stream.h"

#include <thread>

namespace purlbeam::test {
namespace {

// Latencies are given in milliseconds and become frames at the ring's rate: 48000 * 150 / 1000 =
// 7200 and 48000 * 60 / 1000 = 2880. A target of 5000 ms would be 240000 frames, so it is cut to
// 131072 / 2 = 65536.
TEST(PurlbeamVoiceRing, SizesFromLatencies) {
    const struct {
        uint32_t target, low, wantTarget, wantLow;
    } cases[] = {
        {150, 60, 7200, 2880},    // the Stage's values
        {0, 60, 65536, 2880},     // no target: half the capacity
        {50, 60, 2400, 1200},     // a low mark above the target: half the target
        {5000, 100, 65536, 4800}, // a target past half the capacity is cut there
    };
    for (auto c : cases) {
        auto r = voiceRingCreate(48000, 1, c.target, c.low);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->capacity, 131072u);
        EXPECT_EQ(r->target, c.wantTarget) << c.target;
        EXPECT_EQ(r->lowMark, c.wantLow) << c.target;
    }
    // Three channels or a sample rate of zero give no ring at all, so the returned pointer has to
    // be tested before use.
    EXPECT_FALSE(voiceRingCreate(48000, 3, 150, 60));
    EXPECT_FALSE(voiceRingCreate(0, 1, 150, 60));
}

TEST(PurlbeamVoiceRing, EveryPhaseHasUnitGain) {
    voiceFilterTap(0, 0);
    // The 32 taps of a row must add up to one, or a constant signal would change level as the read
    // position moves between frames.
    for (int p = 0; p < 257; ++p) {
        double sum = 0;
        for (int j = 0; j < 32; ++j)
            sum += voiceFilterTap(p, j);
        ASSERT_NEAR(sum, 1.0, 1e-5) << p;
    }
    float taps[32];
    for (double f : {0.0, 0.25, 0.5, 0.999}) {
        voiceTaps(f, taps);
        double sum = 0;
        for (float t : taps)
            sum += t;
        EXPECT_NEAR(sum, 1.0, 1e-5) << f;
    }
    // At fraction 0 the filter is centred on tap 15.
    voiceTaps(0.0, taps);
    EXPECT_EQ(std::max_element(taps, taps + 32) - taps, 15);
}

TEST(PurlbeamVoiceRing, PushBeyondFreeRoomIsDropped) {
    auto r = voiceRingCreate(48000, 1, 150, 60);
    // The ring holds at most capacity - 1 frames. This push stores 131072 - 1 - 200 = 130871 of
    // them and leaves room for 200, so of the next 500 frames 200 are taken and 300 are counted as
    // dropped.
    std::vector<float> big(r->capacity - 1 - 200, 0.1f);
    EXPECT_EQ(voiceRingPush(*r, big.data(), uint32_t(big.size()), 0), big.size());
    std::vector<float> more(500, 0.2f);
    EXPECT_EQ(voiceRingPush(*r, more.data(), 500, 0), 200u);
    EXPECT_EQ(r->dropped.load(), 300u);
}

class VoiceTest : public EngineTest {
protected:
    // At 48000 frames a second, a block of 480 frames is 10 ms of sound.
    void SetUp() override { start(48000, 480); }
    // Follows the slot's stream without any check, so the handle must belong to a voice that still
    // holds its slot.
    PbVoiceRing& ring(PbHandle h) { return *slotOf(h)->stream.load()->voiceRing; }
};

TEST_F(VoiceTest, SilentUntilTheLowMarkThenFadesIn) {
    PbHandle h;
    ASSERT_EQ(pb_voice_create_2d(1.0f, 1, 150, 60, &h), PB_OK);
    std::vector<float> chunk(480, 0.5f);
    // 2880 + 31 frames are needed before the first sound.
    int chunks = 0;
    std::vector<float> out;
    // Seven chunks are 3360 frames, the first multiple of 480 above 2911. The break skips the
    // increment, so the seventh chunk leaves the counter at 6. The bound of 20 turns a voice that
    // never primes into a failure instead of a hang.
    for (; chunks < 20; ++chunks) {
        pb_voice_push(h, chunk.data(), 480);
        out = pull(480);
        if (ring(h).primed)
            break;
        ASSERT_EQ(rms(out, 0), 0.0) << chunks;
    }
    // Six chunks leave 2880 - 31 frames of lead: one short. The seventh primes.
    EXPECT_EQ(chunks, 6);
    // The ring's fade-in (120 frames) under the slot's 5 ms fade: rising, then steady.
    EXPECT_LT(std::fabs(out[2 * 10]), std::fabs(out[2 * 300]));
    EXPECT_NEAR(out[2 * 400], 0.5f, 0.01f);
}

TEST_F(VoiceTest, FlushSkipsBackToTheLowMark) {
    PbHandle h;
    ASSERT_EQ(pb_voice_create_2d(1.0f, 1, 150, 60, &h), PB_OK);
    std::vector<float> chunk(480, 0.3f);
    for (int i = 0; i < 7; ++i)
        pb_voice_push(h, chunk.data(), 480);
    pull(480); // primes
    // About 2880 frames are left after the first pull, and 12 * 480 = 5760 more bring the lead
    // near 8640, above the target of 7200. Several of these pushes end above it, yet they count as
    // one flush.
    for (int i = 0; i < 12; ++i)
        pb_voice_push(h, chunk.data(), 480);
    PbVoiceStats s;
    ASSERT_EQ(pb_voice_stats(h, &s), PB_OK);
    EXPECT_EQ(s.flushes, 1);
    pull(480);
    ASSERT_EQ(pb_voice_stats(h, &s), PB_OK);
    EXPECT_GT(s.skipped, 0u);
    // The skip leaves the low mark of 2880 frames, and the same pull then plays 480 of them.
    EXPECT_NEAR(double(s.lead), 2880.0 - 480.0, 40.0);
}

TEST_F(VoiceTest, UnderrunFadesToSilence) {
    PbHandle h;
    ASSERT_EQ(pb_voice_create_2d(1.0f, 1, 150, 60, &h), PB_OK);
    // 3000 frames are just enough to prime (2911 needed) but last little more than six blocks. The
    // nine pulls ask for 4320, so the last block is silent, and the whole dry stretch counts as
    // one underrun.
    std::vector<float> chunk(3000, 0.4f);
    pb_voice_push(h, chunk.data(), 3000);
    pull(480);
    std::vector<float> out;
    for (int i = 0; i < 8; ++i)
        out = pull(480);
    PbVoiceStats s;
    ASSERT_EQ(pb_voice_stats(h, &s), PB_OK);
    EXPECT_EQ(s.underruns, 1);
    EXPECT_GT(s.underrunFrames, 0u);
    EXPECT_EQ(rms(out, 0), 0.0);
}

TEST_F(VoiceTest, SteadyFeedKeepsDriftWithinTwoPercent) {
    PbHandle h;
    ASSERT_EQ(pb_voice_create_2d(1.0f, 1, 150, 60, &h), PB_OK);
    // A producer slightly fast (490 frames per 480 played) piles up: the reader speeds up, within 2 %.
    std::vector<float> chunk(490, 0.1f);
    PbVoiceStats s{};
    for (int i = 0; i < 1500; ++i) {
        pb_voice_push(h, chunk.data(), 490);
        pull(480);
        ASSERT_EQ(pb_voice_stats(h, &s), PB_OK);
        // Checked after every block, because a brief excursion would not show at the end. The feed
        // runs 10 / 480, about 2.08 %, too fast, slightly more than the allowed 2 %, so the limit
        // itself is put to work.
        ASSERT_LE(std::abs(s.driftPpm), 20000);
    }
    EXPECT_GT(s.driftPpm, 0);
    EXPECT_EQ(s.driftPpm, int32_t(std::lround((double(ring(h).rate.load()) - 1.0) * 1e6)));
}

TEST_F(VoiceTest, LaterVoiceLearnsTheSharedIntegral) {
    engine().sharedDriftIntegral.store(0.004f);
    PbHandle h;
    ASSERT_EQ(pb_voice_create_2d(1.0f, 1, 150, 60, &h), PB_OK);
    // Nothing was pushed, so the ring's integral can only have come from the shared value.
    pull(480);
    EXPECT_FLOAT_EQ(ring(h).integral, 0.004f);
    // A new device starts a new epoch with a fresh integral.
    ASSERT_EQ(pb_select_output(0), PB_OK);
    m_device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
    EXPECT_EQ(engine().sharedDriftIntegral.load(), 0.0f);
}

TEST_F(VoiceTest, ArgumentRules) {
    // Starts at a value other than -1 to show that a failed create overwrites the handle.
    PbHandle h = 1;
    EXPECT_EQ(pb_voice_create_2d(1, 3, 150, 60, &h), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(pb_voice_create_3d(0, 0, 0, 1, 0, 150, 60, &h), PB_ERROR_INVALID_ARGS);
    load("dc", constant(480, {0.1f}));
    ASSERT_EQ(pb_play_2d("dc", 1, 1, 1, 0, &h), PB_OK);
    float x[2] = {0, 0};
    EXPECT_EQ(pb_voice_push(h, x, 1), PB_ERROR_INVALID_SOURCE);
    // The handle is no voice either, yet the null pointer decides the result: arguments are
    // checked before the source.
    EXPECT_EQ(pb_voice_stats(h, nullptr), PB_ERROR_INVALID_ARGS);
    PbVoiceStats s;
    EXPECT_EQ(pb_voice_stats(h, &s), PB_ERROR_INVALID_SOURCE);
    ASSERT_EQ(pb_voice_create_3d(1, 0, 0, 1, 10, 150, 60, &h), PB_OK);
    EXPECT_EQ(pb_voice_push(h, nullptr, 3), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(pb_voice_push(h, nullptr, 0), PB_OK);
}

TEST_F(VoiceTest, PushAfterTheSlotWasReusedIsRefused) {
    PbHandle v;
    ASSERT_EQ(pb_voice_create_2d(1.0f, 1, 150, 60, &v), PB_OK);
    pb_stop(v);
    pull(480);
    load("dc", constant(480, {0.1f}));
    // Fill the table so the voice's slot is claimed again.
    PbHandle h;
    // Ends when the old index comes round or when no slot is left; the assertion below tells the
    // two apart. Equal indexes do not make equal handles, so the old one is still refused.
    while (pb_play_2d("dc", 1, 1, 1, 0, &h) == PB_OK && pb_handle_index(h) != pb_handle_index(v)) {
    }
    ASSERT_EQ(pb_handle_index(h), pb_handle_index(v));
    float x[4] = {};
    EXPECT_EQ(pb_voice_push(v, x, 4), PB_ERROR_INVALID_SOURCE);
}

TEST_F(VoiceTest, PushingWhileTheSlotIsReusedOnAnotherThreadIsSafe) {
    std::atomic<bool> stop{false};
    std::atomic<PbHandle> current{-1};
    // Results of the pushes are ignored on purpose: the handle is -1 at first and often already
    // stopped later, and the push has to cope with both.
    std::thread producer([&] {
        std::vector<float> chunk(2 * 480, 0.1f); // stereo
        while (!stop.load())
            pb_voice_push(current.load(), chunk.data(), 480);
    });
    std::thread mixer([&] {
        std::vector<float> out(960);
        while (!stop.load())
            sv_audio_manual_pull(m_device, out.data(), 480);
    });
    for (int i = 0; i < 200; ++i) {
        PbHandle h;
        ASSERT_EQ(pb_voice_create_2d(1.0f, 2, 150, 60, &h), PB_OK);
        current.store(h);
        pb_stop(h);
    }
    stop.store(true);
    producer.join();
    mixer.join();
}

TEST_F(VoiceTest, StereoVoiceKeepsItsChannels) {
    PbHandle h;
    ASSERT_EQ(pb_voice_create_2d(1.0f, 2, 150, 60, &h), PB_OK);
    std::vector<float> chunk = constant(480, {0.5f, 0.0f});
    for (int i = 0; i < 8; ++i)
        pb_voice_push(h, chunk.data(), 480);
    // The first pull primes the voice and contains the fade-in, so only the second block is
    // compared with the steady level.
    pull(480);
    auto out = pull(480);
    EXPECT_NEAR(out[0], 0.5f, 0.01f);
    EXPECT_NEAR(out[1], 0.0f, 0.01f);
}

} // namespace
} // namespace purlbeam::test
