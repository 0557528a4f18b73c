// The acoustic scene (boxes or one mesh), the reflection simulator thread and the reflection pass.
#include "purlbeam/engine_state.h"
#include "purlbeam/guard.h"
#include "purlbeam/reverb.h"
#include "purlbeam/scene_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>

namespace purlbeam {

namespace {

using phonon::Material;
using phonon::StaticMesh;

constexpr float kThird = 0.33333334f;

// pb_material_preset hands out pointers into this table, and its index limit of 10 must follow the
// number of rows.
const PbMaterial kPresets[11] = {
    {{0.10f, 0.20f, 0.30f}, 0.05f, {0.100f, 0.050f, 0.030f}},
    {{0.03f, 0.04f, 0.07f}, 0.05f, {0.015f, 0.015f, 0.015f}},
    {{0.05f, 0.07f, 0.08f}, 0.05f, {0.015f, 0.002f, 0.001f}},
    {{0.01f, 0.02f, 0.02f}, 0.05f, {0.060f, 0.044f, 0.011f}},
    {{0.60f, 0.70f, 0.80f}, 0.05f, {0.031f, 0.012f, 0.008f}},
    {{0.24f, 0.69f, 0.73f}, 0.05f, {0.020f, 0.005f, 0.003f}},
    {{0.06f, 0.03f, 0.02f}, 0.05f, {0.060f, 0.044f, 0.011f}},
    {{0.12f, 0.06f, 0.04f}, 0.05f, {0.056f, 0.056f, 0.004f}},
    {{0.11f, 0.07f, 0.06f}, 0.05f, {0.070f, 0.014f, 0.005f}},
    {{0.20f, 0.07f, 0.06f}, 0.05f, {0.200f, 0.025f, 0.010f}},
    {{0.13f, 0.20f, 0.24f}, 0.05f, {0.015f, 0.002f, 0.001f}},
};

const Material kFloorMaterial{{0.9f, 0.9f, 0.9f}, 0.8f, {0.01f, 0.01f, 0.01f}};
const Material kCeilingMaterial{{0.12f, 0.06f, 0.04f}, 0.3f, {0.01f, 0.01f, 0.01f}};
const Material kDefaultMeshMaterial{{0.1f, 0.2f, 0.3f}, 0.5f, {0.1f, 0.05f, 0.02f}};

PbSceneState& st() {
    // Dereferences without a test, so the scene state must exist. Code that can run after
    // sceneShutdown tests engine().scene first.
    return *engine().scene;
}

// A higher v absorbs more and lets less through: 0.1 gives absorption 0.06, 0.08, 0.115 and
// transmission 0.72, 0.45, 0.18, while 1 gives 0.15, 0.17, 0.25 and no transmission.
Material boxMaterial(float v) {
    return {{0.05f + 0.1f * v, 0.07f + 0.1f * v, 0.1f + 0.15f * v},
            0.05f,
            {0.8f * (1 - v), 0.5f * (1 - v), 0.2f * (1 - v)}};
}

// NaN takes the lower limit, as std::clamp would pass it through.
float clampMaterial(float v) {
    return std::isnan(v) ? 0.1f : std::clamp(v, 0.1f, 1.0f);
}

// Builds a square of 200 by 200 centred on the origin at height y. The ceiling lists the same
// triangles in the opposite winding, so its faces point the other way from the floor's. The height
// is used as given, without the factor of a third that boxVertices applies: 12 here matches 36 in
// box coordinates.
std::unique_ptr<StaticMesh> planeMesh(float y, bool ceiling, const Material& material) {
    const float v[12] = {-100, y, -100, 100, y, -100, 100, y, 100, -100, y, 100};
    const int32_t floorTris[6] = {0, 1, 2, 0, 2, 3};
    const int32_t ceilTris[6] = {0, 2, 1, 0, 3, 2};
    return StaticMesh::create(v, 4, ceiling ? ceilTris : floorTris, 2, nullptr, &material, 1);
}

// The meshes are frozen here, on the caller's thread that owns them; a running simulator is handed the
// immutable snapshot and takes it at its next pass, so it never reads a mesh a caller is changing.
void commitNowOrPending(bool wait) {
    PbSceneState& s = st();
    if (!s.scene)
        return;
    s.scene->commit();
    if (s.simRunning.load() && s.simulator) {
        // The snapshot is offered before the flag goes up. In the other order the simulator thread
        // could clear the flag, commit with nothing to take, and leave the new scene waiting for
        // another commit.
        s.simulator->offer(s.scene->committed());
        s.commitPending.store(1);
        if (wait)
            while (s.simulator->offerPending() && s.simRunning.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

PbResult createBoxScene() {
    PbSceneState& s = st();
    s.scene = phonon::Scene::create();
    if (!s.scene)
        return PB_ERROR_PHONON_FAILED;
    // Ready means that a scene exists. Floor and ceiling are optional: if one can't be built the
    // scene goes without it and the result is still PB_OK. Nothing is committed here; that is left
    // to a later commit call.
    s.ready.store(1);
    s.floor = planeMesh(-0.5f, false, kFloorMaterial);
    if (s.floor)
        s.scene->add(s.floor.get());
    s.ceiling = planeMesh(12.0f, true, kCeilingMaterial);
    if (s.ceiling)
        s.scene->add(s.ceiling.get());
    return PB_OK;
}

void simulatorPass(PbEngine& e, PbSceneState& s);

void simulatorThread() {
    PbEngine& e = engine();
    PbSceneState& s = st();
    while (s.simRunning.load()) {
        try {
            simulatorPass(e, s);
        } catch (const std::exception&) {
            // An allocation that failed in one pass: the last response stays, the next pass tries again.
        }
        // Sleeps in steps of 5 ms, so that a stop or a new commit is noticed within about one step
        // and not after a whole period, which can grow to 200 ms.
        for (uint32_t slept = 0; slept < s.periodMs && s.simRunning.load() && !s.commitPending.load();
             slept += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void simulatorPass(PbEngine& e, PbSceneState& s) {
    // The exchange reads and clears the flag in one step, so a commit raised later during this
    // pass stays set, cuts the following sleep short and is taken by the next pass.
    if (s.commitPending.exchange(0) && s.simulator)
        s.simulator->commit();
    if (!s.simulator || !s.ready.load())
        return;
    phonon::SharedInputs in;
    const float f[3] = {e.fx.load(), e.fy.load(), e.fz.load()};
    const float u[3] = {e.ux.load(), e.uy.load(), e.uz.load()};
    std::copy(f, f + 3, in.ahead);
    std::copy(u, u + 3, in.up);
    // Right is the cross product of ahead and up: ahead (0, 0, -1) with up (0, 1, 0) gives (1, 0,
    // 0).
    in.right[0] = f[1] * u[2] - f[2] * u[1];
    in.right[1] = f[2] * u[0] - f[0] * u[2];
    in.right[2] = f[0] * u[1] - f[1] * u[0];
    // Scales the listener by the same third as the box vertices, then lifts it by 2: a listener at
    // y = 3 is simulated at y = 3 * 1/3 + 2 = 3.
    in.origin[0] = e.lx.load() * kThird;
    in.origin[1] = e.ly.load() * kThird + 2.0f;
    in.origin[2] = e.lz.load() * kThird;
    s.simulator->setSharedInputs(in);
    if (s.listenerSource) {
        const float origin[3] = {e.lx.load() / 3.0f, e.ly.load() / 3.0f + 2.0f, e.lz.load() / 3.0f};
        s.listenerSource->setInputs(origin);
    }
    const auto t0 = std::chrono::steady_clock::now();
    s.simulator->runReflections();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    // The measured time of this run sets the pause before the next one, so a heavy scene is
    // simulated less often.
    s.periodMs = adaptSimulationPeriod(s.periodMs, uint32_t(took.count()));
    if (s.listenerSource) {
        const phonon::ImpulseResponse* ir = s.listenerSource->response();
        // Publishes the pointer to the device thread, which loads it once per block. A null
        // response leaves the times and responseSeen as they were, and reflectionsApply then falls
        // back to its parametric branch with those times.
        s.response.store(ir);
        if (ir) {
            for (int b = 0; b < 3; ++b)
                s.times[b].store(ir->reverbTimes[b]);
            s.responseSeen.store(1);
        }
        // The next run frees the response before last: make sure no block still holds it.
        waitMixerQuiescent();
    }
}

// Needs the simulator thread to have ended, because simulatorPass uses these objects without a
// lock. Calling it again is harmless: the pointers are null by then.
void releaseSimulator() {
    PbSceneState& s = st();
    // The response belongs to the simulator: unhook it from the pass and let running blocks finish first.
    s.response.store(nullptr);
    s.responseSeen.store(0);
    // After the null is stored a new block can't pick up the response, and this waits out a block
    // that loaded it before.
    waitMixerQuiescent();
    if (s.simulator && s.listenerSource) {
        // The source leaves the simulator, and that change is committed, before the source is
        // destroyed; the simulator goes last.
        s.simulator->remove(s.listenerSource.get());
        s.simulator->commit();
    }
    s.listenerSource.reset();
    s.simulator.reset();
}

void releaseScene() {
    PbSceneState& s = st();
    // Joins the simulator thread first, so that no pass is running while the scene and its mesh
    // are taken apart.
    pb_simulator_stop();
    releaseSimulator();
    if (s.meshScene && s.scene)
        s.scene->remove(s.meshScene.get());
    s.meshScene.reset();
    // Box, floor and ceiling meshes stay in their entries, unhooked; a new scene can take them again.
    s.scene.reset();
    s.ready.store(0);
}

} // namespace

uint32_t adaptSimulationPeriod(uint32_t period, uint32_t tookMs) {
    // Backs off fast and recovers slowly: a 40 ms run moves a period of 60 to 85 and one of 190 to
    // the cap of 200, while a 10 ms run moves 100 to 95 and 52 to the floor of 50.
    if (tookMs > 30)
        return period >= 200 ? 200 : std::min<uint32_t>(period + 25, 200);
    if (period > 50)
        return std::max<uint32_t>(period - 5, 50);
    return period;
}

// Turns two points into the eight corners of a box, in the order that the triangle table in
// pb_scene_add_box relies on: corners 0 to 3 form one face and corner i + 4 lies opposite corner
// i. Both branches must keep to it.
void boxVertices(const float p1[3], const float p2[3], int32_t vertical, float out[24]) {
    float v[8][3];
    if (vertical) {
        const float dx = p2[0] - p1[0], dz = p2[2] - p1[2];
        const float d = std::sqrt(dx * dx + dz * dz);
        // When the points nearly coincide in x and z there is no direction to normalise, so the
        // wall runs along x and the division by zero is avoided.
        float ux = 1, uz = 0;
        if (d >= 0.001f) {
            ux = dx / d;
            uz = dz / d;
        }
        // A quarter unit at right angles to the wall, taken to both sides, makes it 0.5 thick. For
        // a wall along x the offset is (0, 0.25) in x and z, so A and B lie at z - 0.25 and C and
        // D at z + 0.25.
        const float ox = -0.25f * uz, oz = 0.25f * ux;
        const float ymin = std::min(p1[1], p2[1]), ymax = std::max(p1[1], p2[1]);
        const float A[2] = {p1[0] - ox, p1[2] - oz}, B[2] = {p2[0] - ox, p2[2] - oz};
        const float C[2] = {p1[0] + ox, p1[2] + oz}, D[2] = {p2[0] + ox, p2[2] + oz};
        const float* xz[8] = {A, B, B, A, C, D, D, C};
        const float ys[8] = {ymin, ymin, ymax, ymax, ymin, ymin, ymax, ymax};
        for (int i = 0; i < 8; ++i) {
            v[i][0] = xz[i][0];
            v[i][1] = ys[i];
            v[i][2] = xz[i][1];
        }
    } else {
        const float xmin = std::min(p1[0], p2[0]), xmax = std::max(p1[0], p2[0]);
        const float zmin = std::min(p1[2], p2[2]), zmax = std::max(p1[2], p2[2]);
        // A horizontal slab is centred on the height of p1; the height of p2 plays no part.
        const float lo = p1[1] - 0.25f, hi = p1[1] + 0.25f;
        const float c[8][3] = {{xmin, lo, zmin}, {xmax, lo, zmin}, {xmax, lo, zmax}, {xmin, lo, zmax},
                               {xmin, hi, zmin}, {xmax, hi, zmin}, {xmax, hi, zmax}, {xmin, hi, zmax}};
        std::memcpy(v, c, sizeof v);
    }
    // Scales to scene units, thickness included: 0.5 becomes about 0.167.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            out[i * 3 + k] = v[i][k] * kThird;
}

PbResult reflectionsInit() {
    PbEngine& e = engine();
    PbSceneState& s = st();
    // Room for 1.5 seconds of response, 72000 samples at 48000 Hz. reflectionsApply works out the
    // same length for its parameters, so the two factors must change together.
    const uint32_t irSize = uint32_t(double(e.sampleRate) * 1.5);
    s.reflection = phonon::ReflectionEffect::create(*e.phonon, e.audio, irSize, 4);
    if (!s.reflection)
        return PB_ERROR_PHONON_FAILED;
    s.ambisonics = phonon::AmbisonicsBinauralEffect::create(e.audio, e.hrtf.load(), 1);
    if (!s.ambisonics) {
        s.reflection.reset();
        return PB_ERROR_PHONON_FAILED;
    }
    // Seven runs of frameSize samples: the mono input, four ambisonic channels, then left and
    // right. Allocated here so that reflectionsApply needs no allocation.
    s.buffers.assign(size_t(e.frameSize) * 7, 0.0f);
    s.response.store(nullptr);
    s.enabled.store(0);
    s.wet.store(0);
    for (auto& t : s.times)
        t.store(0);
    e.reverb.reset(new (std::nothrow) PbReverb);
    if (e.reverb && pb_reverb_init(e.reverb.get(), e.sampleRate, 2)) {
        pb_reverb_set_room_size(e.reverb.get(), 0.5f);
        pb_reverb_set_damping(e.reverb.get(), 0.25f);
        pb_reverb_set_width(e.reverb.get(), 1.0f);
        pb_reverb_set_wet(e.reverb.get(), 0.0f);
        pb_reverb_set_dry(e.reverb.get(), 1.0f);
    } else {
        e.reverb.reset(); // the engine runs without reverb
    }
    e.reverbRoom.store(0);
    e.reverbDamping.store(0);
    // With wet at 0 reverbApply leaves the blocks alone until pb_set_reverb raises it.
    e.reverbWet.store(0);
    return PB_OK;
}

// Mixes the reflections into a stereo block in place and then runs the reverb. n must not exceed
// frameSize, the length of each scratch run.
void reflectionsApply(float* block, uint32_t n) {
    PbEngine& e = engine();
    PbSceneState& s = *e.scene;
    const float w = s.wet.load(std::memory_order_relaxed);
    if (s.enabled.load(std::memory_order_relaxed) && s.reflection && w >= 0.001f) {
        const uint32_t fs = e.frameSize;
        float* mono = s.buffers.data();
        float* amb[4] = {mono + fs, mono + 2 * fs, mono + 3 * fs, mono + 4 * fs};
        float* left = mono + 5 * fs;
        float* right = mono + 6 * fs;
        // The mono input is taken before the block is turned down, so the wet level does not
        // depend on the scaling below.
        for (uint32_t i = 0; i < n; ++i)
            mono[i] = (block[2 * i] + block[2 * i + 1]) * 0.5f;
        // Makes room for the wet signals added later: reflections and reverb both at 0.5 halve the
        // direct sound.
        const float scale = 1.0f / (w + e.reverbWet.load(std::memory_order_relaxed) + 1.0f);
        for (uint32_t i = 0; i < 2 * n; ++i)
            block[i] *= scale;
        // Loaded once, so that the pointer tested is the pointer used even if the simulator
        // publishes another meanwhile. The simulator side waits for running blocks before a
        // response can go away.
        const phonon::ImpulseResponse* ir = s.response.load();
        const float t[3] = {s.times[0].load(std::memory_order_relaxed),
                            s.times[1].load(std::memory_order_relaxed),
                            s.times[2].load(std::memory_order_relaxed)};
        // A simulated response is convolved in four channels, the count of first-order ambisonics,
        // and rendered to two ears. Without one, the decay times drive a parametric tail instead.
        if (s.responseSeen.load() && ir && s.ambisonics) {
            phonon::ReflectionParams p;
            p.type = phonon::ReflectionType::Convolution;
            p.ir = ir;
            p.channels = 4;
            p.irSize = uint32_t(double(e.sampleRate) * 1.5);
            s.reflection->apply(p, mono, n, amb);
            s.ambisonics->apply(amb, n, left, right);
            for (uint32_t i = 0; i < n; ++i) {
                block[2 * i] += w * left[i];
                block[2 * i + 1] += w * right[i];
            }
        } else if (t[0] > 0.01f || t[1] > 0.01f) {
            phonon::ReflectionParams p;
            p.type = phonon::ReflectionType::Parametric;
            std::copy(t, t + 3, p.reverbTimes);
            p.channels = 1;
            // One channel is asked for, so amb[0] alone is read afterwards and both ears get the
            // same signal.
            s.reflection->apply(p, mono, n, amb);
            for (uint32_t i = 0; i < n; ++i) {
                block[2 * i] += w * amb[0][i];
                block[2 * i + 1] += w * amb[0][i];
            }
        }
    }
    // Outside the condition, so the reverb still runs when reflections are switched off.
    reverbApply(block, n);
}

// Frees what reflectionsApply works with and does not wait for running blocks, so the device
// thread must be out of the pass already.
void reflectionsRelease() {
    PbEngine& e = engine();
    if (!e.scene)
        return;
    PbSceneState& s = st();
    s.ambisonics.reset();
    s.reflection.reset();
    s.buffers.clear();
    e.reverb.reset();
    s.enabled.store(0);
    e.reverbRoom.store(0);
}

// Expects the simulator thread to have been stopped, as it is not joined here. Box meshes leave
// the scene before they are freed, and the simulator goes before the scene it was given.
void sceneShutdown() {
    PbEngine& e = engine();
    if (!e.scene)
        return;
    PbSceneState& s = st();
    for (auto& b : s.boxes) {
        if (b.used && b.mesh && s.scene)
            s.scene->remove(b.mesh.get());
        b.mesh.reset();
        b.used = 0;
    }
    releaseSimulator();
    s.floor.reset();
    s.ceiling.reset();
    s.meshScene.reset();
    s.scene.reset();
    s.ready.store(0);
    // Destroys the state that s refers to, so this has to stay the last step.
    e.scene.reset();
}

} // namespace purlbeam

using namespace purlbeam;

extern "C" {

PbResult pb_scene_add_box(uint64_t id, float x1, float y1, float z1, float x2, float y2, float z2,
                          float material, int32_t vertical) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbSceneState& s = st();
        if (s.index.find(id) >= 0)
            return PB_ERROR_INVALID_ARGS;
        // The first box brings the scene with its floor and ceiling into being. If a scene is
        // already there, one from pb_scene_from_mesh included, the box joins it.
        if (!s.scene)
            if (PbResult r = createBoxScene(); r != PB_OK)
                return r;
        int32_t slot = -1;
        for (int32_t i = 0; i < kBoxCount; ++i)
            if (!s.boxes[i].used) {
                slot = i;
                break;
            }
        if (slot < 0)
            return PB_ERROR_NO_FREE_SOURCE;
        const float p1[3] = {x1, y1, z1}, p2[3] = {x2, y2, z2};
        float v[24];
        boxVertices(p1, p2, vertical, v);
        static const int32_t tris[36] = {0, 1, 2, 0, 2, 3, 5, 4, 7, 5, 7, 6, 0, 4, 5, 0, 5, 1,
                                         3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};
        const float m = clampMaterial(material);
        const Material mat = boxMaterial(m);
        auto mesh = StaticMesh::create(v, 8, tris, 12, nullptr, &mat, 1);
        if (!mesh)
            return PB_ERROR_PHONON_FAILED;
        // A running simulator works on committed snapshots, so the new box has no effect there
        // until a later commit.
        s.scene->add(mesh.get());
        // The entry is filled and indexed after the mesh exists, so a failure above leaves the
        // slot free and the id unused.
        PbSceneBox& b = s.boxes[slot];
        b.id = id;
        b.used = 1;
        b.mesh = std::move(mesh);
        std::copy(p1, p1 + 3, b.p1);
        std::copy(p2, p2 + 3, b.p2);
        b.material = m;
        b.vertical = vertical;
        s.index.insert(id, slot);
        return PB_OK;
    });
}

PbResult pb_scene_remove_mesh(uint64_t id) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbSceneState& s = st();
        const int32_t slot = s.index.find(id);
        if (slot < 0)
            return PB_ERROR_INVALID_ARGS;
        PbSceneBox& b = s.boxes[slot];
        // The scene must let go of the mesh before reset() frees it. As with adding, a running
        // simulator learns of it at the next commit.
        if (b.mesh && s.scene)
            s.scene->remove(b.mesh.get());
        b.mesh.reset();
        b.used = 0;
        s.index.erase(id);
        return PB_OK;
    });
}

PbResult pb_scene_set_material(uint64_t id, float material) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbSceneState& s = st();
        const int32_t slot = s.index.find(id);
        if (slot < 0 || !s.boxes[slot].mesh || !s.scene)
            return PB_ERROR_INVALID_ARGS;
        PbSceneBox& b = s.boxes[slot];
        b.material = clampMaterial(material);
        // A box has a single material, at index 0. The vertices stay as they are, and the change
        // waits for the next commit.
        b.mesh->setMaterial(0, boxMaterial(b.material));
        return PB_OK;
    });
}

PbResult pb_scene_clear(void) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbSceneState& s = st();
        for (auto& b : s.boxes) {
            if (b.used && b.mesh && s.scene)
                s.scene->remove(b.mesh.get());
            b.mesh.reset();
            b.used = 0;
        }
        s.index.clear();
        // The scene itself stays, along with its floor and ceiling, and the emptied state is
        // committed at once, waiting for a running simulator to take it.
        if (s.scene)
            commitNowOrPending(true);
        return PB_OK;
    });
}

PbResult pb_scene_commit(void) {
    return guarded([&]() -> PbResult {
        if (!isRunning() || !st().scene)
            return PB_ERROR_NOT_INITIALIZED;
        commitNowOrPending(true);
        return PB_OK;
    });
}

PbResult pb_scene_set_ceiling(float height) {
    return guarded([&]() -> PbResult {
        // The engine's scene pointer is tested first because st() would dereference it.
        if (!engine().scene || !st().scene)
            return PB_ERROR_NOT_INITIALIZED;
        PbSceneState& s = st();
        if (s.ceiling)
            s.scene->remove(s.ceiling.get());
        // The old plane was unhooked above, since this assignment frees it. If the new one can't
        // be built the scene is left without a ceiling and the call still returns PB_OK.
        s.ceiling = planeMesh(height, true, kCeilingMaterial);
        if (s.ceiling)
            s.scene->add(s.ceiling.get());
        // Does not wait, so the call can return before the simulator has taken the change.
        commitNowOrPending(false);
        return PB_OK;
    });
}

PbResult pb_scene_set_surface_material(float absLow, float absMid, float absHigh, float scattering) {
    return guarded([&]() -> PbResult {
        // Without a scene there is no surface to change, which counts as success; the values are
        // not kept for a scene made later.
        if (!engine().scene || !st().scene)
            return PB_OK;
        PbSceneState& s = st();
        const Material m{{absLow, absMid, absHigh}, scattering, {0.01f, 0.01f, 0.01f}};
        if (s.floor)
            s.floor->setMaterial(0, m);
        if (s.ceiling)
            s.ceiling->setMaterial(0, m);
        commitNowOrPending(false);
        return PB_OK;
    });
}

PbResult pb_scene_from_mesh(const float* vertices, int32_t vertexCount, const int32_t* triangles,
                            int32_t triangleCount, const float* absorption, const float* scattering,
                            const float* transmission, int32_t materialCount,
                            const int32_t* materialIndices) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        // A negative material count is refused instead of being handed on.
        if (!vertices || !triangles || vertexCount < 3 || triangleCount < 1 || materialCount < 0)
            return PB_ERROR_INVALID_ARGS;
        // Indices are checked before releaseScene, so a refused mesh leaves the current scene and
        // simulator as they were.
        for (int32_t i = 0; i < triangleCount * 3; ++i)
            if (triangles[i] < 0 || triangles[i] >= vertexCount)
                return PB_ERROR_INVALID_ARGS;
        PbSceneState& s = st();
        releaseScene();
        s.scene = phonon::Scene::create();
        if (!s.scene)
            return PB_ERROR_PHONON_FAILED;
        std::vector<Material> mats;
        try {
            if (materialCount == 0) {
                mats.push_back(kDefaultMeshMaterial);
            } else {
                mats.resize(size_t(materialCount));
                for (int32_t k = 0; k < materialCount; ++k) {
                    Material& m = mats[size_t(k)];
                    for (int b = 0; b < 3; ++b) {
                        // Absorption and transmission hold three bands per material: band 1 of
                        // material 2 is at 3 * 2 + 1 = 7. A null array stands for zeros.
                        m.absorption[b] = absorption ? absorption[3 * k + b] : 0.0f;
                        m.transmission[b] = transmission ? transmission[3 * k + b] : 0.0f;
                    }
                    m.scattering = scattering ? scattering[k] : 0.0f;
                }
            }
        } catch (const std::bad_alloc&) {
            s.scene.reset();
            return PB_ERROR_OUT_OF_MEMORY;
        }
        s.meshScene = StaticMesh::create(vertices, vertexCount, triangles, triangleCount, materialIndices,
                                         mats.data(), int32_t(mats.size()));
        if (!s.meshScene) {
            s.scene.reset();
            return PB_ERROR_PHONON_FAILED;
        }
        s.scene->add(s.meshScene.get());
        // A plain commit is enough, because releaseScene has stopped the simulator and nobody
        // needs a snapshot offered.
        s.scene->commit();
        s.ready.store(1);
        return PB_OK;
    });
}

PbResult pb_scene_release(void) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        releaseScene();
        return PB_OK;
    });
}

PbResult pb_simulator_start(void) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        PbSceneState& s = st();
        if (!s.ready.load() || !s.scene)
            return PB_ERROR_INVALID_ARGS;
        // A second start while a simulator exists changes nothing and reports success.
        if (s.simulator)
            return PB_OK;
        phonon::SimulationSettings set;
        set.sampleRate = e.sampleRate;
        set.frameSize = e.frameSize;
        s.simulator = phonon::Simulator::create(*e.phonon, set);
        if (!s.simulator)
            return PB_ERROR_PHONON_FAILED;
        s.simulator->setScene(s.scene.get());
        s.simulator->commit();
        s.listenerSource = phonon::SimSource::create(*s.simulator);
        if (!s.listenerSource) {
            s.simulator.reset();
            return PB_ERROR_PHONON_FAILED;
        }
        s.simulator->add(s.listenerSource.get());
        // The source joined after the first commit, so a second one is needed for it to take part.
        s.simulator->commit();
        // Set before the thread starts, because its loop tests the flag at once and would end if
        // it still read 0.
        s.simRunning.store(1);
        try {
            s.thread = sonvela::NamedThread("pb-simulator", simulatorThread);
        } catch (const std::system_error&) {
            s.simRunning.store(0);
            s.listenerSource.reset();
            s.simulator.reset();
            return PB_ERROR_DEVICE_FAILED;
        }
        return PB_OK;
    });
}

PbResult pb_simulator_stop(void) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbSceneState& s = st();
        if (s.thread.joinable()) {
            // The flag ends the loop, but a pass in progress finishes first, so the join can last
            // as long as one simulation run. Releasing the simulator has to wait for that join.
            s.simRunning.store(0);
            s.thread.join();
        }
        releaseSimulator();
        return PB_OK;
    });
}

const PbMaterial* pb_material_preset(int32_t index) {
    // The cast turns a negative index into a huge one, -1 into 4294967295, so one comparison
    // refuses both ends with null.
    return uint32_t(index) <= 10 ? &kPresets[index] : nullptr;
}

PbResult pb_set_reflections_times(float low, float mid, float high) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbSceneState& s = st();
        // These feed the parametric branch of reflectionsApply. A running simulator overwrites
        // them whenever a pass yields a response.
        s.times[0].store(low);
        s.times[1].store(mid);
        s.times[2].store(high);
        // Switches the pass on, though it stays silent while the wet level is below 0.001.
        s.enabled.store(1);
        return PB_OK;
    });
}

PbResult pb_set_reflections_wet(float wet) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbSceneState& s = st();
        const float w = std::isnan(wet) ? 0.0f : std::clamp(wet, 0.0f, 1.0f);
        s.wet.store(w);
        s.enabled.store(w > 0.001f ? 1 : 0);
        return PB_OK;
    });
}

float pb_reflections_wet(void) {
    return guardedOr<float>(0.0f, [&]() -> float { return engine().scene ? st().wet.load() : 0.0f; });
}

PbResult pb_reset_reflections(void) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbSceneState& s = st();
        // Switching off comes before the wait: blocks that start later skip the effects, and the
        // wait covers one that was already using them.
        s.enabled.store(0);
        s.wet.store(0);
        // The effects belong to the device thread; with the pass switched off they are reset between blocks.
        waitMixerQuiescent();
        if (s.reflection)
            s.reflection->reset();
        if (s.ambisonics)
            s.ambisonics->reset();
        return PB_OK;
    });
}

} // extern "C"
