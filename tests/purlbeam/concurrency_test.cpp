// The engine called from several threads at once while the device thread mixes: claims on a full table,
// HRTF loads under playback, scene edits while the simulator runs. Run under ThreadSanitizer as well.
#include "engine_fixture.h"

#include "purlbeam/engine_state.h"
#include "purlbeam/phonon/phonon.h"
#include "purlbeam/scene_state.h"

#include <atomic>
#include <deque>
#include <set>
#include <thread>

namespace purlbeam::test {
namespace {

/// Pulls blocks on its own thread, as the device would, and keeps the loudest sample and whether every
/// sample was finite.
class DeviceThread {
public:
    DeviceThread(SvAudioDevice* device, uint32_t block)
        : m_thread([this, device, block] {
              std::vector<float> out(size_t(block) * 2);
              while (!m_stop.load()) {
                  sv_audio_manual_pull(device, out.data(), block);
                  for (float v : out) {
                      if (!std::isfinite(v))
                          m_finite.store(false);
                      else if (std::fabs(v) > m_peak.load())
                          m_peak.store(std::fabs(v));
                  }
                  m_blocks.fetch_add(1);
              }
          }) {}
    ~DeviceThread() { stop(); }
    void stop() {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    float peak() const { return m_peak.load(); }
    bool finite() const { return m_finite.load(); }
    uint64_t blocks() const { return m_blocks.load(); }
    /// Waits until the thread has pulled `count` blocks in all: the scheduler may not have run it
    /// yet, however long the other threads took.
    bool waitForBlocks(uint64_t count) const {
        return eventually([&] { return m_blocks.load() >= count; });
    }

private:
    std::atomic<bool> m_stop{false}, m_finite{true};
    std::atomic<float> m_peak{0};
    std::atomic<uint64_t> m_blocks{0};
    std::thread m_thread;
};

struct Census {
    int32_t free = 0, playing = 0, claimed = 0;
    uint64_t claims = 0, ended = 0;
};

Census census() {
    Census c;
    pb_source_counts(&c.free, &c.playing, &c.claimed, nullptr, nullptr, &c.claims, &c.ended, nullptr,
                     nullptr);
    return c;
}

TEST_F(EngineTest, ThreadsPlayingStoppingAndClaimingOnAFullTable) {
    for (int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        constexpr uint32_t kSlots = 16;
        start(48000, 128, kSlots);
        load("dc", constant(4800, {0.01f}));
        load("tone", sine(4800, 440, 48000, 0.01f));
        std::vector<PbHandle> initial(kSlots);
        for (auto& h : initial)
            ASSERT_EQ(pb_play_2d("dc", 1, 1, 1, 0, &h), PB_OK);
        std::atomic<size_t> nextInitial{0};
        DeviceThread device(m_device, 128);
        ASSERT_TRUE(device.waitForBlocks(1)) << "the device mixes while the threads claim";
        std::vector<std::deque<PbHandle>> owned(static_cast<size_t>(threads));
        std::vector<std::thread> workers;
        // Together the threads want more sources than there are slots, so the table stays full.
        const size_t keep = kSlots / size_t(threads) + 1;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                auto& mine = owned[size_t(t)];
                for (int i = 0; i < 300; ++i) {
                    PbHandle h = -1;
                    const PbResult r = (i + t) % 2
                                           ? pb_play_2d("dc", 1, 1, 1, 0, &h)
                                           : pb_play_3d("tone", float(i % 7) - 3, 0, -2, 1, 1, 1, 50, 0, &h);
                    if (r == PB_OK) {
                        mine.push_back(h);
                        pb_source_set_gain(h, 1.0f);
                    } else if (!mine.empty()) {
                        // The table is full: stopping one lets the next claim take it back.
                        pb_stop(mine.front());
                        mine.pop_front();
                    } else if (const size_t k = nextInitial.fetch_add(1); k < initial.size()) {
                        pb_stop(initial[k]);
                    }
                    if (mine.size() > keep) {
                        pb_stop(mine.front());
                        mine.pop_front();
                    }
                }
            });
        for (auto& w : workers)
            w.join();
        // A few more blocks over the table as the threads left it.
        ASSERT_TRUE(device.waitForBlocks(device.blocks() + 2));
        device.stop();
        EXPECT_TRUE(device.finite());
        EXPECT_LT(device.peak(), 0.6f); // sixteen quiet sources at most
        EXPECT_EQ(pb_clip_count(), 0u);

        // Every claim is either still holding its slot or was counted as ended exactly once.
        const Census c = census();
        EXPECT_EQ(c.claimed, 0);
        EXPECT_EQ(uint32_t(c.free + c.playing), kSlots);
        EXPECT_EQ(c.claims, c.ended + uint64_t(c.playing));
        // No two threads believe they own the same live slot.
        std::set<uint32_t> live;
        for (auto& mine : owned)
            for (PbHandle x : mine)
                if (pb_is_playing(x)) {
                    EXPECT_TRUE(live.insert(pb_handle_index(x)).second) << pb_handle_index(x);
                }
        std::vector<PbHandle> done(kSlots);
        for (int32_t n; (n = pb_finished_sources(done.data(), int32_t(done.size()))) > 0;)
            for (int32_t i = 0; i < n; ++i) {
                EXPECT_LT(pb_handle_index(done[size_t(i)]), kSlots);
                EXPECT_EQ(uint64_t(done[size_t(i)]) >> 48, 0u);
                EXPECT_GE(pb_handle_generation(done[size_t(i)]), 1u);
            }
        pb_shutdown();
    }
}

TEST_F(EngineTest, ClaimTakesBackEveryStoppingSourceAndFreesTheRest) {
    start(48000, 256, 4);
    load("dc", constant(48000, {0.1f}));
    PbHandle h[4];
    for (auto& x : h)
        ASSERT_EQ(pb_play_2d("dc", 1, 1, 1, 0, &x), PB_OK);
    pb_stop(h[1]);
    pb_stop(h[3]);
    PbHandle extra;
    ASSERT_EQ(pb_play_2d("dc", 1, 1, 1, 0, &extra), PB_OK);
    EXPECT_EQ(pb_handle_index(extra), 1u);
    Census c = census();
    EXPECT_EQ(c.free, 1); // the second stopping slot was taken back and let go
    EXPECT_EQ(c.claimed, 0);
    ASSERT_EQ(pb_play_2d("dc", 1, 1, 1, 0, &extra), PB_OK);
    EXPECT_EQ(pb_handle_index(extra), 3u);
    PbHandle done[4];
    EXPECT_EQ(pb_finished_sources(done, 4), 0); // taken-back sources do not enter the ring
}

// The filters of every tenth degree on the horizontal plane, in the nearest-measurement form.
std::vector<std::vector<kiss_fft_cpx>> filtersAround(const phonon::Hrtf& hrtf) {
    phonon::FftPlan plan;
    std::vector<float> scratch(4 * phonon::kMaxHrtfPartitions * phonon::kPartition);
    std::vector<std::vector<kiss_fft_cpx>> all;
    for (int deg = 0; deg < 360; deg += 10) {
        const float a = float(deg) * 3.14159265f / 180.0f;
        const float dir[3] = {std::sin(a), 0, -std::cos(a)};
        phonon::FilterSpectrum l, r;
        l.bins.assign(size_t(phonon::kMaxHrtfPartitions) * phonon::kBins, {0, 0});
        r.bins = l.bins;
        hrtf.filters(dir, true, l, r, scratch.data(), plan);
        l.bins.insert(l.bins.end(), r.bins.begin(), r.bins.end());
        all.push_back(std::move(l.bins));
    }
    return all;
}

TEST_F(EngineTest, HrtfLoadedUnderPlaybackHasTheFiltersOfALoadAtRest) {
    start(48000, 256, 16);
    const std::string sofa = phonon::defaultHrtfPath();
    ASSERT_EQ(pb_load_hrtf_file(sofa.c_str()), PB_OK);
    const auto atRest = filtersAround(*engine().hrtf.load());
    ASSERT_EQ(atRest.size(), 36u);
    ASSERT_EQ(pb_load_hrtf_file(nullptr), PB_OK); // interpolated filters: the device thread transforms too

    load("tone", sine(4800, 300, 48000, 0.1f));
    std::vector<PbHandle> sources(8);
    for (size_t i = 0; i < sources.size(); ++i)
        ASSERT_EQ(pb_play_3d("tone", float(i) - 4, 0, -1, 1, 1, 1, 50, 0, &sources[i]), PB_OK);
    DeviceThread device(m_device, 256);
    ASSERT_TRUE(device.waitForBlocks(1)) << "the loads happen while the device mixes";
    std::atomic<bool> moving{true};
    std::thread mover([&] {
        for (int step = 0; moving.load(); ++step)
            for (size_t i = 0; i < sources.size(); ++i) {
                const float a = float(step + int(i) * 40) * 0.05f;
                pb_source_set_position(sources[i], 3 * std::cos(a), 0, 3 * std::sin(a));
            }
    });
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(pb_load_hrtf_file(sofa.c_str()), PB_OK);
        const auto underLoad = filtersAround(*engine().hrtf.load());
        int differing = 0;
        for (size_t d = 0; d < atRest.size(); ++d) {
            bool same = atRest[d].size() == underLoad[d].size();
            for (size_t k = 0; same && k < atRest[d].size(); ++k)
                same = atRest[d][k].r == underLoad[d][k].r && atRest[d][k].i == underLoad[d][k].i;
            differing += !same;
        }
        EXPECT_EQ(differing, 0) << "round " << round;
        ASSERT_EQ(pb_load_hrtf_file(nullptr), PB_OK);
    }
    moving.store(false);
    mover.join();
    device.stop();
    EXPECT_TRUE(device.finite());
    EXPECT_LT(device.peak(), 0.9f); // eight quiet tones; garbage filters blow far past this
}

TEST_F(EngineTest, BoxesAddedAndRemovedWhileTheSimulatorRuns) {
    start(48000, 256);
    load("tone", sine(48000, 300, 48000, 0.2f));
    ASSERT_EQ(pb_scene_add_box(1, -30, 0, -30, 30, 9, -30, 0.3f, 1), PB_OK);
    ASSERT_EQ(pb_scene_add_box(2, -30, 0, 30, 30, 9, 30, 0.3f, 1), PB_OK);
    ASSERT_EQ(pb_scene_commit(), PB_OK);
    ASSERT_EQ(pb_simulator_start(), PB_OK);
    ASSERT_EQ(pb_set_reflections_wet(0.5f), PB_OK);
    PbHandle h;
    ASSERT_EQ(pb_play_2d("tone", 1, 1, 1, 0, &h), PB_OK);
    DeviceThread device(m_device, 256);
    ASSERT_TRUE(device.waitForBlocks(1)) << "the edits happen while the device mixes";
    constexpr int kEdits = 120, kKept = 5;
    for (int i = 0; i < kEdits; ++i) {
        const auto id = uint64_t(10 + i);
        ASSERT_EQ(pb_scene_add_box(id, float(i % 20) - 10, 0, -5, float(i % 20) - 8, 4, -5, 0.5f, i % 2),
                  PB_OK);
        if (i >= kKept) {
            ASSERT_EQ(pb_scene_remove_mesh(id - kKept), PB_OK);
        }
        pb_scene_set_material(id, 0.2f + 0.01f * float(i % 50));
        // Hands the simulator a new snapshot without waiting, so it takes them while the boxes change.
        pb_scene_set_surface_material(0.9f, 0.9f, 0.9f, 0.5f);
        if (i % 30 == 0) {
            ASSERT_EQ(pb_scene_commit(), PB_OK);
        }
    }
    ASSERT_EQ(pb_scene_commit(), PB_OK);
    PbSceneState& s = *engine().scene;
    // Floor and ceiling, the two first walls and the last boxes added.
    EXPECT_EQ(s.scene->committedTriangles(), size_t(2 + 2 + 12 * (2 + kKept)));
    EXPECT_FALSE(s.simulator->offerPending());
    EXPECT_TRUE(eventually([&] { return s.responseSeen.load() == 1; }));
    EXPECT_EQ(pb_simulator_stop(), PB_OK);
    device.stop();
    EXPECT_TRUE(device.finite());
    EXPECT_LT(device.peak(), 1.0f);
    EXPECT_EQ(pb_scene_release(), PB_OK);
}

} // namespace
} // namespace purlbeam::test
