#pragma once
// The entity layer's world: entities with one-shot and named sounds, indexed by 64-bit id.

#include "purlbeam/purlbeam.h"
#include "purlbeam/scene_state.h"

#include <cstdint>

namespace purlbeam {

constexpr int kEntityCount = 4096;
constexpr int kEntityIndexSize = 8192;
constexpr int kEntitySounds = 16;
constexpr int kEntityOneShots = 16;

struct PbEntitySound {
    char key[128];
    char name[64];
    char url[512];
    float pitch, gain, maxDistance;
    PbHandle handle;
    int32_t used;
    int32_t loop;
    float pitchTarget, gainTarget, pitchStep, gainStep;
    int32_t pitchRampFrames, gainRampFrames;
    float savedPitch, savedGain;
};

struct PbEntity {
    uint64_t id;
    int32_t used, active, listener, soundsStarted;
    float x, y, z;
    PbHandle oneShots[kEntityOneShots];
    int32_t oneShotCount;
    PbEntitySound sounds[kEntitySounds];
    int32_t soundCount;
    float muffle;
};

struct PbEntityWorld {
    PbEntity entities[kEntityCount];
    int32_t count;
    IdIndex<kEntityIndexSize> index;
    int64_t listenerId;
    int32_t changed;
};

/// The hearing range of an entity (largest maximum distance of its named sounds, streams x 1.25; 25 when 0).
float entityHearingRange(const PbEntity& entity);

} // namespace purlbeam
