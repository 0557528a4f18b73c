// The voices' ears summed on the binaural bus against each voice rendered on its own and added in time,
// and the mixer's sum of many sources against each source mixed alone.
#include "engine_fixture.h"

#include "purlbeam/phonon/phonon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace purlbeam::test {
namespace {

using phonon::AudioSettings;
using phonon::BinauralBus;
using phonon::BinauralEffect;
using phonon::BinauralParams;
using phonon::Context;
using phonon::Hrtf;
using phonon::kPartition;

constexpr uint32_t kFrameSize = 480;
constexpr uint64_t kClockStart = 100000 + 77; // the engine's clock, off a partition end
constexpr float kPi = 3.14159265f;

// Mix blocks as the device asks for them: mostly whole frames, sometimes a short last block. Blocks 6 and 7
// together are two partitions long, and so are 15 and 25.
std::vector<uint32_t> blockSizes() {
    std::vector<uint32_t> sizes(30, kFrameSize);
    sizes[3] = 200;
    sizes[7] = 32;
    sizes[15] = 100;
    sizes[22] = 479;
    sizes[25] = 156;
    return sizes;
}

enum class OnBus { Always, AfterAWhile, NotAtEnd };

struct Voice {
    const char* name;
    float freq = 440;     // 0: digital silence
    float azimuth = 0;    // radians, clockwise from ahead
    float turn = 0;       // radians turned every block
    int turnAt = -1;      // a quarter turn in this block
    bool nearest = false; // nearest measurement instead of interpolation
    float blend = 1;
    bool withHrtf = true;
    int first = 0;                // the block it starts in
    int last = 1000;              // the block it ended before
    std::vector<int> missed = {}; // blocks it is not rendered in (paused, out of range), in order
    int silentFrom = -1, silentTo = -1;
    int ownEarsFrom = -1;      // it stopped: its tail from here on plays from its own ears
    OnBus bus = OnBus::Always; // which of its blocks go into the bus
};

std::vector<Voice> voices() {
    using enum OnBus;
    std::vector<Voice> v;
    v.push_back({.name = "steady", .azimuth = 1.2f});
    v.push_back({.name = "turning every block", .freq = 660, .turn = 0.35f});
    v.push_back(
        {.name = "nearest, turned once", .freq = 520, .azimuth = -1.4f, .turnAt = 9, .nearest = true});
    v.push_back({.name = "starts mid partition", .freq = 550, .azimuth = 2.5f, .first = 5});
    v.push_back({.name = "silent", .freq = 0, .azimuth = 0.4f});
    v.push_back({.name = "partly dry", .freq = 330, .azimuth = -0.7f, .turn = 0.1f, .blend = 0.6f});
    v.push_back({.name = "no hrtf yet", .freq = 220, .withHrtf = false});
    v.push_back({.name = "paused, then quiet",
                 .freq = 770,
                 .missed = {3},
                 .silentFrom = 12,
                 .silentTo = 18,
                 .bus = AfterAWhile});
    // Back in step as it resumes: its queue joins the bus at once.
    v.push_back({.name = "paused two partitions", .freq = 610, .azimuth = -2, .missed = {6, 7}});
    // Its tail is cut shorter than a source's, so that some of it is still queued when it ends.
    v.push_back({.name = "stopped", .freq = 480, .first = 2, .last = 11, .ownEarsFrom = 10, .bus = NotAtEnd});
    v.push_back({.name = "paused, never quiet", .freq = 350, .missed = {15}, .bus = NotAtEnd});
    // Out of step after its first pause, back in step after its second: its own queue joins the bus.
    v.push_back(
        {.name = "paused twice", .freq = 410, .azimuth = 2.2f, .missed = {15, 25}, .bus = AfterAWhile});
    return v;
}

bool renders(const Voice& v, int block) {
    return block >= v.first && block < v.last &&
           std::find(v.missed.begin(), v.missed.end(), block) == v.missed.end();
}

// A gain that moves every block, as the HRTF volume glides.
float gainOf(int block) {
    return 0.7f + 0.02f * float(block);
}

struct BusRun {
    std::vector<float> mix; // interleaved stereo from kClockStart
    std::vector<int> busBlocks, rendered;
    std::vector<bool> busAtEnd;
};

class BinauralBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_ctx = Context::create();
        s_hrtf = Hrtf::createDefault(*s_ctx, AudioSettings{48000, kFrameSize});
    }
    static void TearDownTestSuite() {
        s_hrtf.reset();
        s_ctx.reset();
    }

    BinauralParams paramsFor(const Voice& v, int block) const {
        float a = v.azimuth + v.turn * float(block);
        if (v.turnAt >= 0 && block >= v.turnAt)
            a += kPi / 2;
        BinauralParams p;
        p.direction[0] = std::sin(a);
        p.direction[1] = 0;
        p.direction[2] = -std::cos(a);
        p.nearest = v.nearest;
        p.spatialBlend = v.blend;
        p.hrtf = v.withHrtf ? s_hrtf.get() : nullptr;
        return p;
    }

    static void input(const Voice& v, int block, uint64_t frame, uint32_t n, std::vector<float>& in) {
        const bool silent = v.freq == 0 || (block >= v.silentFrom && block < v.silentTo) ||
                            (v.ownEarsFrom >= 0 && block >= v.ownEarsFrom);
        for (uint32_t i = 0; i < n; ++i)
            in[i] = silent ? 0.0f : 0.3f * std::sin(2 * kPi * v.freq * float(frame + i) / 48000.0f);
    }

    // The mixer's way: every voice into the bus, which transforms the sum back once per partition.
    BusRun onBus(const std::vector<Voice>& vs) const {
        const auto sizes = blockSizes();
        BusRun run;
        run.busBlocks.assign(vs.size(), 0);
        run.rendered.assign(vs.size(), 0);
        run.busAtEnd.assign(vs.size(), false);
        auto bus = BinauralBus::create(*s_ctx, AudioSettings{48000, kFrameSize});
        std::vector<std::unique_ptr<BinauralEffect>> fx;
        for (size_t i = 0; i < vs.size(); ++i)
            fx.push_back(BinauralEffect::create(*s_ctx, AudioSettings{48000, kFrameSize}, *s_hrtf));
        std::vector<float> in(kFrameSize), l(kFrameSize), r(kFrameSize);
        uint64_t frame = kClockStart;
        for (int b = 0; b < int(sizes.size()); ++b) {
            const uint32_t n = sizes[size_t(b)];
            const size_t at = run.mix.size();
            run.mix.resize(at + 2 * n, 0.0f);
            float* mix = run.mix.data() + at;
            bus->begin(frame, n);
            for (size_t i = 0; i < vs.size(); ++i) {
                const Voice& v = vs[i];
                if (!renders(v, b))
                    continue;
                if (b == v.ownEarsFrom)
                    fx[i]->keepOwnEars();
                input(v, b, frame, n, in);
                const bool own = fx[i]->apply(paramsFor(v, b), in.data(), n, frame, *bus, l.data(), r.data());
                ++run.rendered[i];
                run.busBlocks[i] += own ? 0 : 1;
                run.busAtEnd[i] = !own;
                for (uint32_t k = 0; own && k < n; ++k) {
                    mix[2 * k] += l[k] * gainOf(b);
                    mix[2 * k + 1] += r[k] * gainOf(b);
                }
            }
            bus->finish(mix, gainOf(b));
            frame += n;
        }
        return run;
    }

    // Each voice on its own, its ears added in time where they are heard, its partitions ending on the
    // engine's partition ends. What a voice had rendered when it pauses plays on as the pause begins (the
    // rest of that partition); what follows is heard from its resume on.
    std::vector<float> reference(const std::vector<Voice>& vs) const {
        const auto sizes = blockSizes();
        std::vector<uint64_t> starts;
        std::vector<int> blockAt; // the block of every frame of the run
        uint64_t frame = kClockStart;
        for (int b = 0; b < int(sizes.size()); ++b) {
            starts.push_back(frame);
            blockAt.insert(blockAt.end(), sizes[size_t(b)], b);
            frame += sizes[size_t(b)];
        }
        std::vector<float> mix(2 * blockAt.size(), 0.0f);
        std::vector<float> in(kFrameSize), l(kFrameSize), r(kFrameSize);
        for (const Voice& v : vs) {
            auto fx = BinauralEffect::create(*s_ctx, AudioSettings{48000, kFrameSize}, *s_hrtf);
            uint64_t moved = 0, movedTo = 0;   // frames heard early, and from where
            int pausedAt = -1, resumedAt = -1; // the first gap: the voice was in step with the bus
            if (!v.missed.empty()) {
                pausedAt = resumedAt = v.missed.front();
                while (!renders(v, resumedAt))
                    ++resumedAt;
                movedTo = starts[size_t(pausedAt)];
                moved = kPartition - BinauralBus::phase(movedTo);
            }
            for (int b = 0; b < int(sizes.size()); ++b) {
                if (!renders(v, b))
                    continue;
                const uint32_t n = sizes[size_t(b)];
                if (b == v.first) {
                    // Partitions end where the engine's do: the frames before a voice's start are silence.
                    const uint32_t lead = BinauralBus::phase(starts[size_t(b)]);
                    std::fill(in.begin(), in.end(), 0.0f);
                    fx->apply(paramsFor(v, b), in.data(), lead, l.data(), r.data());
                }
                input(v, b, starts[size_t(b)], n, in);
                fx->apply(paramsFor(v, b), in.data(), n, l.data(), r.data());
                for (uint32_t k = 0; k < n; ++k) {
                    uint64_t heard = starts[size_t(b)] + k;
                    if (pausedAt >= 0 && b >= resumedAt) {
                        const uint64_t sinceResume = heard - starts[size_t(resumedAt)];
                        if (sinceResume < moved)
                            heard = movedTo + sinceResume;
                    }
                    const size_t t = size_t(heard - kClockStart);
                    if (t >= blockAt.size())
                        continue;
                    mix[2 * t] += l[k] * gainOf(blockAt[t]);
                    mix[2 * t + 1] += r[k] * gainOf(blockAt[t]);
                }
            }
        }
        return mix;
    }

    static inline std::unique_ptr<Context> s_ctx;
    static inline std::unique_ptr<Hrtf> s_hrtf;
};

// Largest difference, and the reference's peak.
std::pair<float, float> compare(const std::vector<float>& got, const std::vector<float>& want) {
    float diff = 0, peak = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        diff = std::max(diff, std::fabs(got[i] - want[i]));
        peak = std::max(peak, std::fabs(want[i]));
    }
    return {diff, peak};
}

TEST_F(BinauralBusTest, TheSummedMixIsEveryVoiceRenderedOnItsOwn) {
    ASSERT_TRUE(s_hrtf);
    const auto vs = voices();
    const BusRun run = onBus(vs);
    const auto want = reference(vs);
    ASSERT_EQ(run.mix.size(), want.size());
    const auto [diff, peak] = compare(run.mix, want);
    ASSERT_GT(peak, 0.1f);
    EXPECT_LE(diff, 1e-4f * peak);
    for (size_t i = 0; i < vs.size(); ++i) {
        SCOPED_TRACE(vs[i].name);
        if (vs[i].bus == OnBus::Always)
            EXPECT_EQ(run.busBlocks[i], run.rendered[i]);
        else
            EXPECT_LT(run.busBlocks[i], run.rendered[i]);
        EXPECT_GT(run.busBlocks[i], 0);
        EXPECT_EQ(run.busAtEnd[i], vs[i].bus != OnBus::NotAtEnd);
    }
}

TEST_F(BinauralBusTest, EachVoiceAloneOnTheBusIsItsOwnRendering) {
    ASSERT_TRUE(s_hrtf);
    for (const Voice& v : voices()) {
        SCOPED_TRACE(v.name);
        const BusRun run = onBus({v});
        const auto want = reference({v});
        const auto [diff, peak] = compare(run.mix, want);
        if (v.freq == 0)
            EXPECT_EQ(diff, 0.0f) << "silence stays digital silence";
        else
            EXPECT_LE(diff, 1e-4f * peak) << "peak " << peak;
    }
}

// The mixer's sources as each is heard alone, summed: sources that start in the middle of a partition, one
// that turns about the listener, one paused and resumed, one stopped, through requests of odd lengths.
class MixerSumTest : public EngineTest {
protected:
    std::vector<float> mixOf(const std::vector<int>& sources) {
        struct Source {
            const char* key;
            float freq, x, z;
            uint32_t delayMs; // starts in the middle of a partition
        };
        const Source table[4] = {
            {"a", 440, 3, 0, 0}, {"b", 620, -3, -1, 7}, {"c", 300, 0, 4, 23}, {"d", 510, 1, -1.5f, 0}};
        start(48000, kFrameSize);
        PbHandle h[4] = {-1, -1, -1, -1};
        for (int i : sources) {
            const Source& src = table[i];
            load(src.key, sine(48000, src.freq, 48000, 0.2f));
            EXPECT_EQ(pb_play_3d(src.key, src.x, 0, src.z, 1, 1, 1, 50, src.delayMs, &h[i]), PB_OK);
        }
        std::vector<float> mix;
        const uint32_t requests[] = {480, 300, 480, 700, 480, 123, 480, 480, 333, 480};
        for (int step = 0; step < 40; ++step) {
            if (step == 6 && h[1] >= 0)
                pb_source_set_position(h[1], 2, 0, -3);
            if (step == 8 && h[2] >= 0)
                pb_pause(h[2]);
            if (step == 11 && h[2] >= 0)
                pb_resume(h[2]);
            if (step == 14 && h[0] >= 0)
                pb_stop(h[0]);
            if (h[3] >= 0)
                pb_source_set_position(h[3], 2 * std::sin(0.3f * float(step)), 0,
                                       -2 * std::cos(0.3f * float(step)));
            const auto out = pull(requests[step % 10]);
            mix.insert(mix.end(), out.begin(), out.end());
        }
        pb_shutdown();
        return mix;
    }
};

TEST_F(MixerSumTest, SourcesMixedTogetherAreEachMixedAlone) {
    const auto all = mixOf({0, 1, 2, 3});
    std::vector<float> sum(all.size(), 0.0f);
    for (int i = 0; i < 4; ++i) {
        const auto alone = mixOf({i});
        ASSERT_EQ(alone.size(), all.size());
        float peak = 0;
        for (size_t k = 0; k < alone.size(); ++k) {
            sum[k] += alone[k];
            peak = std::max(peak, std::fabs(alone[k]));
        }
        EXPECT_GT(peak, 0.01f) << i;
    }
    const auto [diff, peak] = compare(all, sum);
    EXPECT_LE(diff, 1e-4f * peak) << "peak " << peak;
}

} // namespace
} // namespace purlbeam::test
