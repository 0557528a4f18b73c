// Scene boxes, the box index, presets, the simulator, the reflection pass and the reverb.
#include "engine_fixture.h"

#include "purlbeam/engine_state.h"
#include "purlbeam/reverb.h"
#include "purlbeam/scene_state.h"

#include <memory>
#include <thread>

namespace purlbeam::test {
namespace {

// Tests small scene helpers with plain numbers, drives the engine through its public calls, and
// runs a PbReverb on its own. The engine tests call start() first, then check both the atomics in
// the engine state and the levels of pulled blocks. Order matters in them: the first box added
// creates the scene, which commit and simulator start need, and the threaded test joins its mixer
// before it releases the scene.
TEST(PurlbeamBoxIndex, DeletionKeepsEveryOtherIdFindable) {
    auto index = std::make_unique<IdIndex<4096>>();
    // Ids that share a home entry form one probe run.
    std::vector<uint64_t> ids;
    const uint32_t home = IdIndex<4096>::home(0);
    // The mask wraps the neighbouring entry within the 4096, so 4095 is followed by 0. Mixing ids
    // of two adjacent homes covers the harder case: closing a gap must not move an id in front of
    // its own home, where a probe would no longer meet it.
    for (uint64_t id = 0; ids.size() < 6; ++id)
        if (IdIndex<4096>::home(id) == home || IdIndex<4096>::home(id) == ((home + 1) & 0xfff)) {
            ids.push_back(id);
        }
    for (size_t i = 0; i < ids.size(); ++i)
        index->insert(ids[i], int32_t(i));
    index->erase(ids[1]);
    EXPECT_EQ(index->find(ids[1]), -1);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i != 1) {
            EXPECT_EQ(index->find(ids[i]), int32_t(i)) << i;
        }
    }
    index->erase(ids[0]);
    index->erase(12345678); // unknown: nothing happens
    for (size_t i = 2; i < ids.size(); ++i)
        EXPECT_EQ(index->find(ids[i]), int32_t(i)) << i;
    index->clear();
    EXPECT_EQ(index->find(ids[2]), -1);
}

TEST(PurlbeamScene, BoxVerticesInSimulationUnits) {
    float v[24];
    const float a[3] = {0, 0, 0}, b[3] = {30, 9, 0};
    // The 24 floats are eight vertices of x, y and z, so vertex n starts at v[3 * n]. Lengths are
    // divided by 3: 30 becomes 10 and 9 becomes 3. The wall has no depth of its own and gets 0.25
    // on each side before the division.
    boxVertices(a, b, 1, v);
    EXPECT_NEAR(v[0], 0, 1e-5);          // vertex 0 x
    EXPECT_NEAR(v[3], 10, 1e-4);         // vertex 1 x
    EXPECT_NEAR(v[7], 3, 1e-4);          // vertex 2 y
    EXPECT_NEAR(v[2], -0.25f / 3, 1e-5); // vertex 0 z
    EXPECT_NEAR(v[14], 0.25f / 3, 1e-5); // vertex 4 z
    const float c[3] = {0, 6, 0}, d[3] = {3, 99, 3};
    // With 0 as third argument the box lies flat at the height of its first corner: (6 - 0.25) / 3
    // = 1.9167 and (6 + 0.25) / 3 = 2.0833. The 99 in the second corner has no effect.
    boxVertices(c, d, 0, v);
    EXPECT_NEAR(v[1], 1.9167f, 1e-4);  // lo
    EXPECT_NEAR(v[13], 2.0833f, 1e-4); // hi
    EXPECT_NEAR(v[6], 1.0f, 1e-5);     // vertex 2 x
    EXPECT_NEAR(v[8], 1.0f, 1e-5);     // vertex 2 z
}

TEST(PurlbeamScene, SimulationPeriodAdapts) {
    // The step up is 25 and stops at 200, so 190 gives 200 and not 215; the step down is 5 and
    // stops at 50. The period thus backs off faster than it recovers.
    EXPECT_EQ(adaptSimulationPeriod(50, 40), 75u);
    EXPECT_EQ(adaptSimulationPeriod(200, 40), 200u);
    EXPECT_EQ(adaptSimulationPeriod(190, 40), 200u);
    EXPECT_EQ(adaptSimulationPeriod(75, 10), 70u);
    EXPECT_EQ(adaptSimulationPeriod(50, 10), 50u);
}

TEST(PurlbeamScene, MaterialPresets) {
    ASSERT_NE(pb_material_preset(10), nullptr);
    EXPECT_FLOAT_EQ(pb_material_preset(10)->absorption[2], 0.24f);
    EXPECT_FLOAT_EQ(pb_material_preset(4)->absorption[0], 0.60f);
    EXPECT_EQ(pb_material_preset(11), nullptr);
    EXPECT_EQ(pb_material_preset(-1), nullptr);
}

TEST_F(EngineTest, BoxesIdsLimitsAndMaterials) {
    start();
    EXPECT_EQ(pb_scene_set_surface_material(0.1f, 0.1f, 0.1f, 0.1f), PB_OK); // no scene: nothing
    EXPECT_EQ(pb_scene_set_ceiling(5), PB_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(pb_scene_commit(), PB_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(pb_simulator_start(), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(pb_scene_add_box(0, 0, 0, 0, 3, 3, 3, 0, 1), PB_OK); // id 0 is valid
    EXPECT_EQ(pb_scene_add_box(0, 0, 0, 0, 3, 3, 3, 0.5f, 1), PB_ERROR_INVALID_ARGS);
    PbSceneState& s = *engine().scene;
    // Materials are held within 0.1 to 1: the 0 passed for this box became 0.1, and the 5 below
    // becomes 1. The rejected second add with 0.5 left the value alone.
    EXPECT_FLOAT_EQ(s.boxes[0].material, 0.1f);
    ASSERT_EQ(pb_scene_add_box(7, 0, 0, 0, 3, 3, 3, 5, 0), PB_OK);
    EXPECT_FLOAT_EQ(s.boxes[1].material, 1.0f);
    EXPECT_EQ(pb_scene_set_material(99, 0.5f), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(pb_scene_set_material(7, 0.5f), PB_OK);
    EXPECT_EQ(pb_scene_remove_mesh(99), PB_ERROR_INVALID_ARGS);
    EXPECT_EQ(pb_scene_remove_mesh(0), PB_OK);
    EXPECT_EQ(pb_scene_commit(), PB_OK);
    // Box 7 is still present, so these 2047 bring the total to 2048, the limit. The last of them
    // fits only because removing id 0 gave its place back.
    for (uint64_t id = 100; id < 100 + 2047; ++id)
        ASSERT_EQ(pb_scene_add_box(id, 0, 0, 0, 1, 1, 1, 0.5f, 1), PB_OK) << id;
    EXPECT_EQ(pb_scene_add_box(5000, 0, 0, 0, 1, 1, 1, 0.5f, 1), PB_ERROR_NO_FREE_SOURCE);
    EXPECT_EQ(pb_scene_clear(), PB_OK);
    EXPECT_EQ(pb_scene_add_box(5000, 0, 0, 0, 1, 1, 1, 0.5f, 1), PB_OK);
}

TEST_F(EngineTest, SimulatorRunsAndStopsCleanlyWhileMixing) {
    start(48000, 256);
    load("tone", sine(48000, 300, 48000));
    ASSERT_EQ(pb_scene_add_box(1, -30, 0, -30, 30, 9, -30, 0.3f, 1), PB_OK);
    ASSERT_EQ(pb_scene_add_box(2, -30, 0, 30, 30, 9, 30, 0.3f, 1), PB_OK);
    ASSERT_EQ(pb_scene_commit(), PB_OK);
    ASSERT_EQ(pb_simulator_start(), PB_OK);
    EXPECT_EQ(pb_simulator_start(), PB_OK); // a second start changes nothing
    ASSERT_EQ(pb_set_reflections_wet(0.5f), PB_OK);
    PbHandle h;
    ASSERT_EQ(pb_play_2d("tone", 1, 1, 0.5f, 0, &h), PB_OK);
    std::atomic<bool> stop{false};
    std::thread mixer([&] {
        std::vector<float> out(512);
        while (!stop.load())
            sv_audio_manual_pull(m_device, out.data(), 256);
    });
    PbSceneState& s = *engine().scene;
    EXPECT_TRUE(eventually([&] { return s.responseSeen.load() == 1; }));
    EXPECT_EQ(pb_scene_add_box(3, 0, 0, 0, 1, 1, 1, 0.5f, 0), PB_OK);
    EXPECT_EQ(pb_scene_commit(), PB_OK); // goes through the simulator thread
    EXPECT_GT(s.times[1].load(), 0.0f);
    EXPECT_EQ(pb_simulator_stop(), PB_OK);
    // The response is gone as soon as stop returns, while the mixer is still pulling blocks that
    // may have been using it.
    EXPECT_EQ(s.response.load(), nullptr);
    stop.store(true);
    // Joined before the scene is released, so this thread is mixing no block at that point.
    mixer.join();
    EXPECT_EQ(pb_scene_release(), PB_OK);
}

TEST_F(EngineTest, ReflectionsSwitchAndScaleTheBlock) {
    start();
    load("dc", constant(48000, {0.5f}));
    PbHandle h;
    ASSERT_EQ(pb_play_2d("dc", 1, 1, 1, 0, &h), PB_OK);
    pull(512);
    PbSceneState& s = *engine().scene;
    ASSERT_EQ(pb_set_reflections_times(1.2f, 1.0f, 0.8f), PB_OK);
    EXPECT_EQ(s.enabled.load(), 1);
    auto out = pull(256);
    EXPECT_NEAR(out[0], 0.5f, 1e-6); // no wet yet: untouched
    // So small a wet share counts as none and switches the pass off, although the times are still
    // set.
    ASSERT_EQ(pb_set_reflections_wet(0.0005f), PB_OK);
    EXPECT_EQ(s.enabled.load(), 0);
    // On, with neither response nor times: only the scaling by 1 / (1 + wet + reverb wet).
    ASSERT_EQ(pb_set_reflections_times(0, 0, 0), PB_OK);
    ASSERT_EQ(pb_set_reflections_wet(0.25f), PB_OK);
    out = pull(256);
    EXPECT_NEAR(out[0], 0.5f / 1.25f, 1e-5);
    EXPECT_FLOAT_EQ(pb_reflections_wet(), 0.25f);
    ASSERT_EQ(pb_reset_reflections(), PB_OK);
    EXPECT_EQ(pb_reflections_wet(), 0.0f);
    out = pull(256);
    EXPECT_NEAR(out[0], 0.5f, 1e-6);
    // The parametric tail adds sound once a time is set.
    ASSERT_EQ(pb_set_reflections_times(1.0f, 1.0f, 0.5f), PB_OK);
    ASSERT_EQ(pb_set_reflections_wet(0.5f), PB_OK);
    pull(256);
    pb_stop(h); // a fade-out that completes inside a block mixes nothing of that block
    double tail = 0;
    for (int i = 0; i < 12; ++i) {
        out = pull(256);
        // The first two blocks may still carry the source or its fade-out, so only later ones
        // count as tail.
        if (i >= 2)
            tail += rms(out, 0);
    }
    EXPECT_GT(tail, 0.0); // the tail rings on after the source stopped
}

TEST(PurlbeamReverb, InitRangesAndDelayLengths) {
    auto r = std::make_unique<PbReverb>();
    for (uint32_t rate : {22050u, 176400u})
        for (uint32_t ch : {1u, 2u})
            EXPECT_EQ(pb_reverb_init(r.get(), rate, ch), 1) << rate << " " << ch;
    EXPECT_EQ(pb_reverb_init(r.get(), 48000, 3), 0);
    EXPECT_EQ(pb_reverb_init(r.get(), 22049, 2), 0);
    EXPECT_EQ(pb_reverb_init(r.get(), 176401, 2), 0);
    ASSERT_EQ(pb_reverb_init(r.get(), 44100, 2), 1);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r->combL[i].size, kCombTuning[i]);
        EXPECT_EQ(r->combR[i].size, kCombTuning[i] + 23);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r->allpassL[i].size, kAllpassTuning[i]);
    ASSERT_EQ(pb_reverb_init(r.get(), 22050, 2), 1);
    // Lengths scale with rate / 44100 and lose their fraction. A tuning value of 1116 gives 558
    // here, and 1116 * 48000 / 44100 = 1214.7 gives the 1214 below, not 1215.
    EXPECT_EQ(r->combL[0].size, 558);
    EXPECT_EQ(r->allpassL[3].size, 112);
    ASSERT_EQ(pb_reverb_init(r.get(), 48000, 2), 1);
    EXPECT_EQ(r->combL[0].size, 1214);
    EXPECT_FLOAT_EQ(r->damping, 0.2f);
}

TEST(PurlbeamReverb, FeedbackStaysBelowOneAndTheTailDecays) {
    auto r = std::make_unique<PbReverb>();
    ASSERT_EQ(pb_reverb_init(r.get(), 48000, 2), 1);
    pb_reverb_set_room_size(r.get(), 2.0f);
    EXPECT_LT(r->combL[0].feedback, 1.0f);
    pb_reverb_set_wet(r.get(), 1.0f);
    pb_reverb_set_dry(r.get(), 0.0f);
    std::vector<float> block(2 * 4800, 0.0f);
    block[0] = block[1] = 1.0f;
    pb_reverb_process(r.get(), block.data(), block.data(), 4800);
    double early = 0;
    for (float v : block)
        early = std::max(early, double(std::fabs(v)));
    std::fill(block.begin(), block.end(), 0.0f);
    // 200 blocks of 4800 frames are 20 seconds at 48000. The block serves as input and output and
    // isn't cleared in between, so each pass takes in what the last one put out, and the level
    // must fall even so.
    for (int i = 0; i < 200; ++i)
        pb_reverb_process(r.get(), block.data(), block.data(), 4800);
    double late = 0;
    for (float v : block)
        late = std::max(late, double(std::fabs(v)));
    EXPECT_LT(late, early * 0.01);
    // Frozen: feedback 1, no new input, and mute keeps the tail.
    pb_reverb_set_mode(r.get(), 1.0f);
    EXPECT_EQ(r->combL[0].feedback, 1.0f);
    EXPECT_EQ(r->gain, 0.0f);
    r->combL[0].buffer[0] = 0.5f;
    pb_reverb_mute(r.get());
    EXPECT_EQ(r->combL[0].buffer[0], 0.5f);
}

TEST_F(EngineTest, SetReverbClampsAndTheMixKeepsItsDryShare) {
    start();
    ASSERT_EQ(pb_set_reverb(5, -1, 2), PB_OK);
    EXPECT_EQ(engine().reverbRoom.load(), 2.0f);
    EXPECT_EQ(engine().reverbDamping.load(), 0.0f);
    EXPECT_EQ(engine().reverbWet.load(), 1.0f);
    ASSERT_EQ(pb_set_reverb(0.5f, 0.25f, 0.5f), PB_OK);
    load("dc", constant(48000, {0.5f}));
    PbHandle h;
    ASSERT_EQ(pb_play_2d("dc", 1, 1, 1, 0, &h), PB_OK);
    // Index 2 * 250 is the left sample of frame 250, late in the block, once the start of the
    // source is over. Expected is 0.5 * 0.7 = 0.35.
    auto out = pull(256);
    // The tail has not come back yet (the shortest comb is 1214 frames): 0.7 of the dry level.
    EXPECT_NEAR(out[2 * 250], 0.5f * 0.7f, 1e-4);
}

} // namespace
} // namespace purlbeam::test
