/*
 * Keeps 2048 box entries in a fixed table and looks up 64-bit ids through a hash index with linear
 * probing. A lookup hashes the id to its home place and walks forward until it meets the id or a
 * free place. The state struct owns the scene, meshes, simulator and effects through unique
 * pointers, so they go away with it, while its atomics can be shared between threads without a
 * lock.
 */
#pragma once
// The box and mesh scene, the reflection simulator and the reflection pass's state.

#include "purlbeam/phonon/phonon.h"

#include "core/named_thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace purlbeam {

constexpr int kBoxCount = 2048;
// Twice the box count, so the index stays at most half full while each box has one entry. That
// keeps probe runs short and leaves the free places that end a search.
constexpr int kBoxIndexSize = 4096;

struct PbSceneBox {
    uint64_t id = 0;
    int32_t used = 0;
    std::unique_ptr<phonon::StaticMesh> mesh;
    float p1[3] = {0, 0, 0}, p2[3] = {0, 0, 0};
    float material = 0;
    int32_t vertical = 0;
};

/// An open-addressing hash index from 64-bit ids to table indices, with backward-shift deletion.
template <int Size> struct IdIndex {
    // The mask stands in for a modulo, so Size must be a power of two.
    static constexpr uint32_t kMask = Size - 1;
    uint64_t ids[Size];
    int32_t slots[Size];
    IdIndex() { clear(); }
    static uint32_t home(uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        x ^= x >> 33;
        return uint32_t(x) & kMask;
    }
    void clear() {
        for (int i = 0; i < Size; ++i) {
            ids[i] = 0;
            // A negative slot marks a free place. The id cannot do that, because 0 is accepted as
            // an id.
            slots[i] = -1;
        }
    }
    int32_t find(uint64_t id) const {
        uint32_t h = home(id);
        for (int n = 0; n < Size; ++n, h = (h + 1) & kMask) {
            if (slots[h] < 0)
                return -1;
            if (ids[h] == id)
                return slots[h];
        }
        return -1;
    }
    // The id must not be present yet: nothing checks for a duplicate, and find stops at the first
    // match.
    void insert(uint64_t id, int32_t slot) {
        uint32_t h = home(id);
        for (int n = 0; n < Size; ++n, h = (h + 1) & kMask)
            if (slots[h] < 0) {
                ids[h] = id;
                slots[h] = slot;
                return;
            }
    }
    void erase(uint64_t id) {
        uint32_t e = home(id);
        int n = 0;
        for (; n < Size; ++n, e = (e + 1) & kMask) {
            if (slots[e] < 0)
                return;
            if (ids[e] == id)
                break;
        }
        if (n == Size)
            return;
        for (uint32_t f = (e + 1) & kMask; slots[f] >= 0; f = (f + 1) & kMask) {
            const uint32_t h = home(ids[f]);
            // An entry fills the hole only if its home does not lie past the hole, counted round
            // the table. With the hole at 6, an entry at 7 with home 5 gives 2 >= 1 and moves; one
            // with home 7 gives 0 >= 1 and stays, since a search starting at 7 would miss it at 6.
            if (((f - h) & kMask) >= ((f - e) & kMask)) {
                ids[e] = ids[f];
                slots[e] = slots[f];
                e = f;
            }
        }
        ids[e] = 0;
        slots[e] = -1;
    }
};

struct PbSceneState {
    // Scene
    std::unique_ptr<phonon::Scene> scene;
    std::atomic<int32_t> ready{0};
    std::unique_ptr<phonon::StaticMesh> floor, ceiling, meshScene;
    std::atomic<int32_t> commitPending{0};
    PbSceneBox boxes[kBoxCount];
    IdIndex<kBoxIndexSize> index;
    // Simulator
    std::unique_ptr<phonon::Simulator> simulator;
    std::unique_ptr<phonon::SimSource> listenerSource;
    sonvela::NamedThread thread;
    std::atomic<int32_t> simRunning{0};
    uint32_t periodMs = 50;
    // Reflections
    std::unique_ptr<phonon::ReflectionEffect> reflection;
    std::unique_ptr<phonon::AmbisonicsBinauralEffect> ambisonics;
    std::vector<float> buffers; // 7 x frame size: mono, four ambisonic channels, left, right
    std::atomic<const phonon::ImpulseResponse*> response{nullptr};
    std::atomic<int32_t> responseSeen{0};
    std::atomic<int32_t> enabled{0};
    std::atomic<float> wet{0};
    std::atomic<float> times[3] = {};
};

/// The period after a simulation run that took `tookMs`.
uint32_t adaptSimulationPeriod(uint32_t period, uint32_t tookMs);
/// The eight corners of a box in simulation units (24 floats).
void boxVertices(const float p1[3], const float p2[3], int32_t vertical, float out[24]);

} // namespace purlbeam
