// The spatialisation layer: ears, blend, HRTF swaps while playing, and the direct effect.
#include "engine_fixture.h"

#include "purlbeam/engine_state.h"
#include "purlbeam/phonon/phonon.h"

#include <mysofa.h>

#include <atomic>
#include <memory>
#include <thread>

namespace purlbeam::test {
namespace {

using phonon::AudioSettings;
using phonon::BinauralEffect;
using phonon::BinauralParams;
using phonon::Context;
using phonon::defaultHrtfPath;
using phonon::DirectEffect;
using phonon::DirectParams;
using phonon::Hrtf;
using phonon::kPartition;

// Energy per ear as a sum of squares, and the index of the first sample above the threshold, or -1
// if none came.
struct Ears {
    double left = 0, right = 0;
    int leftOnset = -1, rightOnset = -1;
};

// Feeds an impulse and then noise-free sine through a binaural effect for a direction.
Ears render(const float dir[3], bool nearest, float blend = 1.0f) {
    auto ctx = Context::create();
    AudioSettings set{48000, 256};
    auto hrtf = Hrtf::createDefault(*ctx, set);
    EXPECT_TRUE(hrtf);
    auto fx = BinauralEffect::create(*ctx, set, *hrtf);
    BinauralParams p;
    std::copy(dir, dir + 3, p.direction);
    p.nearest = nearest;
    p.spatialBlend = blend;
    p.hrtf = hrtf.get();
    std::vector<float> in(256, 0.0f), l(256), r(256);
    Ears e;
    const float threshold = 1e-3f;
    // Block 0 holds the impulse and the other eleven are silent, so 12 x 256 = 3072 frames give
    // the delayed response room to come out.
    for (int block = 0; block < 12; ++block) {
        std::fill(in.begin(), in.end(), 0.0f);
        if (block == 0)
            in[0] = 1.0f;
        fx->apply(p, in.data(), 256, l.data(), r.data());
        for (int i = 0; i < 256; ++i) {
            // Counted from the impulse, so it includes the latency of one partition. Both ears
            // share that, and only the difference between them is compared.
            const int t = block * 256 + i;
            if (e.leftOnset < 0 && std::fabs(l[size_t(i)]) > threshold)
                e.leftOnset = t;
            if (e.rightOnset < 0 && std::fabs(r[size_t(i)]) > threshold)
                e.rightOnset = t;
            e.left += double(l[size_t(i)]) * l[size_t(i)];
            e.right += double(r[size_t(i)]) * r[size_t(i)];
        }
    }
    return e;
}

TEST(PurlbeamBinaural, RightSourceIsLouderAndEarlierInTheRightEar) {
    const float right[3] = {1, 0, 0}, left[3] = {-1, 0, 0};
    for (bool nearest : {false, true}) {
        Ears r = render(right, nearest);
        // Twice the energy is about 3 dB. The sound must also reach the near ear first, with
        // interpolation and with the nearest measurement alike.
        EXPECT_GT(r.right, 2.0 * r.left) << nearest;
        EXPECT_LT(r.rightOnset, r.leftOnset) << nearest;
        Ears l = render(left, nearest);
        EXPECT_GT(l.left, 2.0 * l.right) << nearest;
        EXPECT_LT(l.leftOnset, l.rightOnset) << nearest;
    }
}

// An impulse comes out of each ear as the nearest measurement's response, after its onset delay and one
// partition: none of it cut off, nothing after it.
TEST(PurlbeamBinaural, AnImpulseComesOutAsTheMeasuredResponse) {
    auto ctx = Context::create();
    AudioSettings set{48000, 256};
    auto hrtf = Hrtf::createDefault(*ctx, set);
    ASSERT_TRUE(hrtf);
    int length = 0, err = 0;
    // Opened without loudness normalisation, so the expected responses keep the file's own levels,
    // at a rate of 48000 Hz. The library fills in length, which sizes the ir buffers below.
    std::unique_ptr<MYSOFA_EASY, void (*)(MYSOFA_EASY*)> sofa(
        mysofa_open_no_norm(defaultHrtfPath().c_str(), 48000.0f, &length, &err), mysofa_close);
    ASSERT_TRUE(sofa);
    const float directions[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {0.3f, 0.7f, 0.648f}};
    for (const auto& dir : directions) {
        const int m = hrtf->nearestIndex(dir);
        ASSERT_GE(m, 0);
        // Asking for the filter at the measured position itself, three floats per measurement,
        // makes the library return this very measurement.
        const float* pos = sofa->hrtf->SourcePosition.values + 3 * m;
        std::vector<float> ir[2] = {std::vector<float>(size_t(length)), std::vector<float>(size_t(length))};
        float delay[2] = {0, 0};
        mysofa_getfilter_float_nointerp(sofa.get(), pos[0], pos[1], pos[2], ir[0].data(), ir[1].data(),
                                        &delay[0], &delay[1]);
        auto fx = BinauralEffect::create(*ctx, set, *hrtf);
        BinauralParams p;
        std::copy(dir, dir + 3, p.direction);
        p.nearest = true;
        p.hrtf = hrtf.get();
        // Seven blocks, 1792 frames, have to hold the partition, the onset delay and the whole
        // response, or its end would go unchecked.
        const uint32_t frames = 7 * 256;
        std::vector<float> in(frames, 0.0f),
            out[2] = {std::vector<float>(frames), std::vector<float>(frames)};
        in[0] = 1.0f;
        for (uint32_t at = 0; at < frames; at += 256)
            fx->apply(p, in.data() + at, 256, out[0].data() + at, out[1].data() + at);
        for (int ear = 0; ear < 2; ++ear) {
            // The library gives delays in seconds. With a partition of 256, a delay of 0.0005 s is
            // 24 samples, and the response starts at 256 + 24 = 280.
            const long shift = long(kPartition) + std::lround(double(delay[ear]) * 48000.0);
            float worst = 0, peak = 0;
            for (long t = 0; t < long(frames); ++t) {
                const long k = t - shift;
                // Outside the response the expected value is 0, so early sound or a tail after it
                // counts as an error too.
                const float want = k >= 0 && k < length ? ir[ear][size_t(k)] : 0.0f;
                worst = std::max(worst, std::fabs(out[ear][size_t(t)] - want));
                peak = std::max(peak, std::fabs(want));
            }
            EXPECT_GT(peak, 0.0f);
            EXPECT_LT(worst, 1e-5f * peak) << "measurement " << m << " ear " << ear;
        }
    }
}

TEST(PurlbeamBinaural, BlendZeroGivesEqualChannels) {
    auto ctx = Context::create();
    AudioSettings set{48000, 256};
    auto hrtf = Hrtf::createDefault(*ctx, set);
    auto fx = BinauralEffect::create(*ctx, set, *hrtf);
    BinauralParams p;
    // Straight to the right, where a filtered rendering differs clearly between the ears; equal
    // channels thus show that the direction has no part at blend 0.
    p.direction[0] = 1;
    p.direction[2] = 0;
    p.spatialBlend = 0.0f;
    p.hrtf = hrtf.get();
    auto in = sine(1000, 440, 48000);
    std::vector<float> l(1000), r(1000);
    // Blocks of odd sizes, as the mixer's last block of a request may be.
    uint32_t done = 0;
    // The sizes add up to 1000. After 256 + 188 = 444 frames the calls no longer begin on a
    // multiple of 256, and the last is longer than the frame size in set.
    for (uint32_t n : {256u, 188u, 256u, 300u}) {
        fx->apply(p, in.data() + done, n, l.data() + done, r.data() + done);
        done += n;
    }
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(l[i], r[i]) << i;
    // The dry path is delayed like the convolution, by one partition.
    EXPECT_NEAR(l[256 + 10], in[10], 1e-6);
}

TEST_F(EngineTest, SourceOnTheRightOfTheListenerInTheMix) {
    start(48000, 256);
    load("tone", sine(48000, 500, 48000));
    PbHandle h;
    ASSERT_EQ(pb_play_3d("tone", 5, 0, 0, 1, 1, 1, 100, 0, &h), PB_OK);
    // Drops the start, latency included, so that the levels are measured on steady sound.
    pull(2048);
    auto out = pull(4096);
    EXPECT_GT(rms(out, 1), 1.5 * rms(out, 0));
    // Turn the listener around: the source is now on the left.
    pb_listener_set_orientation(0, 0, 1, 0, 1, 0);
    pull(2048);
    out = pull(4096);
    EXPECT_GT(rms(out, 0), 1.5 * rms(out, 1));
}

TEST_F(EngineTest, SwappingHrtfsWhilePlayingIsSafe) {
    start(48000, 256, 16);
    load("tone", sine(4800, 300, 48000));
    PbHandle h;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(pb_play_3d("tone", float(i) - 2, 0, -1, 1, 1, 1, 50, 0, &h), PB_OK);
    std::atomic<bool> stop{false};
    // Pulls on its own thread while the main thread swaps sets, so a swap can land at any point of
    // a mix.
    std::thread mixer([&] {
        std::vector<float> out(512);
        while (!stop.load())
            sv_audio_manual_pull(m_device, out.data(), 256);
    });
    const std::string sofa = defaultHrtfPath();
    // Even rounds load the default by passing null, odd rounds pass the default file's path, three
    // of each.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(i % 2 ? pb_load_hrtf_file(sofa.c_str()) : pb_load_hrtf_file(nullptr), PB_OK);
    }
    stop.store(true);
    mixer.join();
    auto out = pull(1024);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

// An engine started without its HRTF plays 3D sources unfiltered in both ears, so nothing placed is
// lost, and places them binaurally from the moment a set built apart is handed in.
TEST_F(EngineTest, AnHrtfBuiltApartArrivesWhileSourcesPlay) {
    PbHrtfSet* set = nullptr;
    ASSERT_EQ(pb_hrtf_set_build(nullptr, 48000, &set), PB_OK) << "the engine need not run";
    ASSERT_NE(set, nullptr);
    // A refused use leaves the set with the caller: this same set is handed in again below.
    EXPECT_EQ(pb_hrtf_set_use(set), PB_ERROR_NOT_INITIALIZED);

    PbConfig c{48000, 256, 16, nullptr, 1, 0, 0, 0, nullptr, nullptr, 0};
    ASSERT_EQ(pb_init(&c), PB_OK);
    m_device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
    ASSERT_NE(m_device, nullptr);
    load("tone", sine(48000, 500, 48000));
    PbHandle h;
    ASSERT_EQ(pb_play_3d("tone", 5, 0, 0, 1, 1, 1, 100, 0, &h), PB_OK);
    pull(2048);
    auto out = pull(4096);
    EXPECT_GT(rms(out, 0), 0.01) << "heard before the HRTF came";
    EXPECT_NEAR(rms(out, 0), rms(out, 1), 1e-6) << "the same in both ears";

    PbHrtfSet* otherRate = nullptr;
    ASSERT_EQ(pb_hrtf_set_build(nullptr, 44100, &otherRate), PB_OK);
    EXPECT_EQ(pb_hrtf_set_use(otherRate), PB_ERROR_INVALID_ARGS) << "a set for another rate stays ours";
    pb_hrtf_set_free(otherRate);
    EXPECT_EQ(pb_hrtf_set_use(nullptr), PB_ERROR_INVALID_ARGS);

    // Once accepted, the set belongs to the engine, so the test does not free it.
    ASSERT_EQ(pb_hrtf_set_use(set), PB_OK);
    pull(2048);
    out = pull(4096);
    EXPECT_GT(rms(out, 1), 1.5 * rms(out, 0)) << "on the right once the HRTF is in";
}

TEST(PurlbeamHrtfSet, BuildArgumentsAndUnreadableFiles) {
    // Any non-null value will do here: it lets the check below see that a failed build sets the
    // pointer to null.
    PbHrtfSet* set = reinterpret_cast<PbHrtfSet*>(&set);
    EXPECT_EQ(pb_hrtf_set_build("/nonexistent/file.sofa", 48000, &set), PB_ERROR_PHONON_FAILED);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(pb_hrtf_set_build(nullptr, 0, &set), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(pb_hrtf_set_build(nullptr, 48000, nullptr), PB_ERROR_INVALID_ARGS);
    pb_hrtf_set_free(nullptr);
}

// Building touches nothing of the engine, so it may run while the engine starts and stops.
TEST(PurlbeamHrtfSet, BuildingRunsBesideStartsAndStops) {
    sv_audio_set_backend("manual");
    std::atomic<bool> built{false};
    PbHrtfSet* set = nullptr;
    std::thread builder([&] {
        EXPECT_EQ(pb_hrtf_set_build(nullptr, 48000, &set), PB_OK);
        built.store(true);
    });
    PbConfig c{48000, 256, 16, nullptr, 1, 0, 0, 0, nullptr, nullptr, 0};
    int cycles = 0;
    // The second condition gives at least one start and stop even if the build finishes first.
    while (!built.load() || cycles == 0) {
        ASSERT_EQ(pb_init(&c), PB_OK);
        ASSERT_EQ(pb_shutdown(), PB_OK);
        ++cycles;
    }
    // The join makes the builder's write to set, a plain pointer, visible to this thread.
    builder.join();
    // The loop leaves the engine shut down, and a set can only be handed to a running one.
    ASSERT_EQ(pb_init(&c), PB_OK);
    EXPECT_EQ(pb_hrtf_set_use(set), PB_OK);
    EXPECT_EQ(pb_shutdown(), PB_OK);
}

TEST_F(EngineTest, StoppedThreeDimensionalToneEndsWithItsTailFaded) {
    start(48000, 256);
    load("tone", sine(48000, 500, 48000, 0.5f));
    PbHandle h;
    ASSERT_EQ(pb_play_3d("tone", 2, 0, -1, 1, 1, 1, 100, 0, &h), PB_OK);
    pull(4096);
    // At 500 Hz a period is 96 frames, so 256 frames hold more than two periods and with them the
    // tone's peak.
    const auto steady = pull(256);
    float level = 0;
    for (float v : steady)
        level = std::max(level, std::fabs(v));
    ASSERT_GT(level, 0.05f);
    pull(100); // the stop lands inside a block, not on a partition boundary
    ASSERT_EQ(pb_stop(h), PB_OK);
    std::vector<float> last;
    int blocks = 0;
    // After the stop pb_is_playing answers 0 while the slot stays taken until the tail is out, so
    // the loop pulls until the slot is free, and last keeps the final block. The limit of 40 ends
    // the wait if that never happens.
    for (; blocks < 40 && pb_is_playing(h) == 0 && slotOf(h) && slotOf(h)->state.load() != kFree; ++blocks)
        last = pull(256);
    ASSERT_GT(blocks, 1); // the binaural layer's latency still comes out after the fade
    ASSERT_LT(blocks, 40);
    float peak = 0;
    for (float v : last)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 0.02f * level) << "the tone was cut, not faded";
    const auto after = pull(256);
    EXPECT_EQ(rms(after, 0) + rms(after, 1), 0.0);
}

TEST(PurlbeamDirect, GainsAndAirAbsorption) {
    AudioSettings set{48000, 256};
    auto fx = DirectEffect::create(set, 1);
    ASSERT_TRUE(fx);
    EXPECT_FALSE(DirectEffect::create(set, 2));
    DirectParams p;
    p.applyDistance = true;
    p.distanceAttenuation = 0.25f;
    std::vector<float> in(256, 1.0f), out(256);
    fx->apply(p, in.data(), out.data(), 256);
    // The second pass gives a gliding gain a block to settle; the check looks at the last sample
    // of this pass.
    fx->apply(p, in.data(), out.data(), 256);
    EXPECT_NEAR(out[255], 0.25f, 1e-3);
    // Air absorption takes the highs more than the lows.
    fx->reset();
    p.distanceAttenuation = 1.0f;
    p.applyAirAbsorption = true;
    // Only the third band is cut, to a tenth. The distance gain of 1 leaves any loss to the air
    // bands alone.
    p.airAbsorption[0] = 1.0f;
    p.airAbsorption[1] = 1.0f;
    p.airAbsorption[2] = 0.1f;
    auto hi = sine(4096, 15000, 48000), lo = sine(4096, 100, 48000);
    std::vector<float> ho(4096), lo2(4096);
    for (int b = 0; b < 16; ++b)
        fx->apply(p, hi.data() + b * 256, ho.data() + b * 256, 256);
    // Clears what the high tone left in the filter before the low tone runs.
    fx->reset();
    for (int b = 0; b < 16; ++b)
        fx->apply(p, lo.data() + b * 256, lo2.data() + b * 256, 256);
    auto energy = [](const std::vector<float>& v) {
        double s = 0;
        // Skips the first half of the 4096 frames, so that the filter's settling does not count.
        for (size_t i = 2048; i < v.size(); ++i)
            s += double(v[i]) * v[i];
        return s;
    };
    EXPECT_LT(energy(ho), 0.5 * energy(hi)); // a gentle one-pole split: the highs lose about 2/3
    EXPECT_GT(energy(lo2), 0.8 * energy(lo));
}

} // namespace
} // namespace purlbeam::test
