#pragma once
// The one engine instance and what its parts share. Internal to the library.

#include "purlbeam/phonon/phonon.h"
#include "purlbeam/purlbeam.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

struct SvAudioDevice;

namespace sonvela::audio {
class DeviceOwner;
}

namespace purlbeam {

struct PbStream;
struct PbReverb;
struct PbDeviceLink;
struct PbEntityWorld;

enum SlotState : int32_t { kFree = 0, kPlaying = 1, kClaimed = 2 };

/// One source slot. Fields the callers change while the source plays are atomics read by the mixer at its
/// next block; the rest are written only by the thread that owns the slot in its current state.
struct PbSource {
    std::atomic<int32_t> state{kFree};
    std::atomic<int32_t> stopRequested{0};
    std::atomic<int32_t> paused{0};
    std::atomic<uint32_t> generation{0};
    int32_t bufferIndex = -1;
    double playPosition = 0;
    int32_t loop = 0;
    std::atomic<uint64_t> startFrame{0};
    std::atomic<int32_t> hasStream{0};
    std::atomic<PbStream*> stream{nullptr};
    std::atomic<int32_t> streamUsers{0}; // pushes and stats in progress on the attached voice
    std::atomic<float> x{0}, y{0}, z{0};
    std::atomic<float> pitch{1}, gain{1};
    std::atomic<float> pitchTarget{1}, gainTarget{1}, pitchStep{0}, gainStep{0};
    std::atomic<int32_t> pitchRampFrames{0}, gainRampFrames{0};
    float maxDistance = 0;
    int32_t is2d = 0;
    std::atomic<int32_t> hasArea{0};
    std::atomic<float> area[6] = {};
    std::atomic<float> dirX{0}, dirY{0}, dirZ{1}, dirWeight{0}, dirPower{1};
    float muffleState = 0;
    uint32_t fadeInPos = 0, fadeInLen = 1;
    int32_t fadingOut = 0;
    uint32_t fadeOutPos = 0, fadeOutLen = 1;
    uint32_t tailLeft = 0; // frames of binaural tail still to play after the fade-out
    std::atomic<float> muffle{0};
    std::atomic<uint32_t> reclaimTicket{0}; // the reclaiming claim that holds this slot until it lets go
    std::atomic<int64_t> ownerEntity{-1};
    std::unique_ptr<phonon::BinauralEffect> binaural;
    std::unique_ptr<phonon::DirectEffect> direct;
    std::vector<float> work; // 4 x frame size: mono, direct output, left, right
};

/// One decoded sound. The in-use flag is the hand-over to the mixer.
struct PbBuffer {
    char key[128] = {};
    std::atomic<float*> mono{nullptr};
    std::atomic<float*> interleaved{nullptr};
    uint32_t frameCount = 0;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    std::atomic<int32_t> inUse{0};
};

constexpr int kBufferCount = 2048;

/// The box and mesh scene, the simulator and the reflection state.
struct PbSceneState;

struct PbEngine {
    // Lifecycle
    std::atomic<int32_t> running{0};
    bool contextReady = false;
    std::atomic<int32_t> deviceOpen{0};
    // Settings
    uint32_t sampleRate = 0, frameSize = 0, slotCount = 0;
    // What the device asks for at a time and holds; the mixer's blocks stay at frameSize.
    uint32_t devicePeriodFrames = 0, deviceBufferMs = 0, deviceQueueMs = 0;
    SvAudioDevice* device = nullptr;
    // An engine whose device opens later: its owner, what it opens and whom it tells.
    std::unique_ptr<sonvela::audio::DeviceOwner> deviceOwner;
    std::shared_ptr<PbDeviceLink> deviceLink;
    PbDeviceListener deviceListener = nullptr;
    void* deviceListenerUser = nullptr;
    // Spatialisation
    std::unique_ptr<phonon::Context> phonon;
    phonon::AudioSettings audio;
    std::atomic<phonon::Hrtf*> hrtf{nullptr};
    std::unique_ptr<phonon::Hrtf> hrtfOwned, previousHrtf;
    std::atomic<float> hrtfVolume{1.0f};
    std::atomic<int32_t> hrtfSofa{0};
    float hrtfOutputGain = 1.0f;
    std::unique_ptr<phonon::BinauralBus> binauralBus; // the voices' summed ears
    // Buffers
    std::unique_ptr<PbBuffer[]> buffers;
    // Slots
    std::unique_ptr<PbSource[]> slots;
    std::vector<uint32_t> due;
    uint32_t dueCount = 0;
    std::atomic<uint64_t> mixedFrames{0};
    // Device epoch
    std::atomic<uint32_t> epoch{0};
    std::atomic<float> sharedDriftIntegral{0};
    std::atomic<std::chrono::steady_clock::rep> deviceStart{0};
    std::atomic<uint64_t> deviceStartFrames{0};
    /// Set with each device start: the device's clock counts from the end of its next callback.
    std::atomic<bool> clockFromNextCallback{false};
    std::atomic<std::chrono::steady_clock::rep> clockStart{0};
    std::atomic<uint64_t> clockStartFrames{0};
    std::atomic<uint32_t> callbacks{0};
    std::atomic<uint32_t> maxRequest{0};
    // Listener and mix
    std::atomic<float> lx{0}, ly{0}, lz{0};
    std::atomic<float> fx{0}, fy{0}, fz{-1};
    std::atomic<float> ux{0}, uy{1}, uz{0};
    std::atomic<float> masterGain{1};
    std::atomic<float> rearPitch{1};
    std::atomic<uint64_t> clipCount{0};
    std::vector<float> mix;
    // Finished ring
    std::unique_ptr<std::atomic<int64_t>[]> finished;
    std::atomic<uint32_t> finishedWrite{0};
    std::atomic<uint32_t> finishedRead{0};
    // Debug sink, tap
    void* debugSink = nullptr;
    std::atomic<PbOutputTap> tap{nullptr};
    std::atomic<void*> tapUser{nullptr};
    // Totals
    std::atomic<uint64_t> claims{0}, ended{0}, failedClaims{0}, reclaimed{0};
    std::atomic<uint32_t> reclaimTickets{0};
    // Mixer sequence: odd while a device callback runs. Used to wait until the mixer has left every
    // block that might still read something a caller has just unpublished.
    std::atomic<uint64_t> mixerSeq{0};
    // Scene, reflections and reverb
    std::unique_ptr<PbSceneState> scene;
    std::unique_ptr<PbReverb> reverb;
    std::atomic<float> reverbRoom{0}, reverbDamping{0}, reverbWet{0};
    // Entities
    std::unique_ptr<PbEntityWorld> entities;
    int32_t listenerMoves = 0;

    PbEngine();
    ~PbEngine();
};

PbEngine& engine();
/// The slot count for a requested maximum: 2048 for 0, a power of two, at most 65536.
uint32_t slotCountFor(uint32_t requested);
bool isRunning();

/// Blocks until no mixer callback that began before the call is still running.
void waitMixerQuiescent();

// Slots (sources.cpp)
PbResult createSlotTable();
void releaseSlotTable();
PbSource* slotOf(PbHandle handle);
PbHandle allocSlot();
PbResult startSlot(PbHandle handle, int32_t bufferIndex, int32_t is2d, float x, float y, float z,
                   int32_t loop, float pitch, float gain, float maxDistance, uint32_t delayMs);
void freeClaimedSlot(PbHandle handle);
void attachStream(PbSource& slot, PbStream* stream);
void releaseSlotStream(PbSource& slot);
/// Starts `stream` in a fresh slot (delay 0) and writes the handle; the stream is released on failure.
PbResult startStreamSlot(PbStream* stream, int32_t is2d, float x, float y, float z, int32_t loop, float pitch,
                         float gain, float maxDistance, PbHandle* handle);
/// Releases the stream of a slot that is free under `generation`; false when it is not.
bool releaseStreamOfFreeSlot(PbSource& slot, uint32_t generation);
void pushFinished(PbHandle handle);
/// Ends a playing source from the mixer: handle pushed, totals advanced, state free last.
void endSourceFromMixer(PbSource& slot, uint32_t index);
PbHandle handleOfSlot(uint32_t index);

// Mixer (mixer.cpp, source_render.cpp)
void mixerCallback(void* user, float* output, const float* input, uint32_t frames);
void renderSource(PbSource& slot, uint32_t index, float* mix, uint32_t n);
/// Air absorption of one band for the exponent x (never above 1).
float airAbsorptionBand(float x);

// Buffers (buffers.cpp)
int32_t findBuffer(const char* key);
void unloadAllBuffers();

// Streams and voices (stream.cpp, voice.cpp)
PbStream* streamOpenFile(const char* path, int32_t loop, uint32_t sampleRate);
PbStream* streamOpenUrl(const char* url, int32_t loop, uint32_t sampleRate);
uint32_t streamRead(PbStream* stream, float* out, uint32_t n);
bool streamReachedEnd(const PbStream* stream);
bool streamRanOut(const PbStream* stream);
bool streamIsVoice(const PbStream* stream);
uint32_t streamVoiceChannels(const PbStream* stream);
void streamRelease(PbStream* stream);
PbStream* voiceCreate(uint32_t channels, uint32_t sampleRate, uint32_t targetMs, uint32_t lowMs);

// Scene and reflections (scene.cpp)
PbResult reflectionsInit();
void reflectionsApply(float* block, uint32_t n);
void reflectionsRelease();
void sceneShutdown();

// Reverb (reverb.cpp)
void reverbApply(float* block, uint32_t n);

// Entities (entity.cpp)
void entityShutdown();

} // namespace purlbeam
