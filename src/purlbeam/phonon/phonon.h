#pragma once
// The engine's spatialisation layer: HRTF (SOFA files through libmysofa), the binaural, direct,
// reflection and ambisonics effects, and a small scene and reflection simulator. Creation and release run
// on callers' threads; every apply runs on the device thread and allocates nothing.

#include "purlbeam/phonon/binaural_bus.h"
#include "purlbeam/phonon/convolver.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MYSOFA_EASY;

namespace purlbeam::phonon {

/// Rate and largest block every effect is created for.
struct AudioSettings {
    uint32_t sampleRate = 48000;
    uint32_t frameSize = 256;
};

/// Process-wide state of the layer: the device thread's FFT plan, which every effect's apply uses, and
/// scratch space for those applies. A kissfft plan holds its own work buffer, so it serves one thread only:
/// building an HRTF and the simulator each use a plan of their own.
class Context {
public:
    static std::unique_ptr<Context> create();
    const FftPlan& plan() const { return m_plan; }

    struct Scratch {
        std::vector<float> filter; // for Hrtf::filters
        FilterSpectrum next[2];    // a new filter pair being faded in
        std::vector<float> a, b;   // two convolution outputs
    };
    Scratch& scratch() const { return m_scratch; }

private:
    Context();
    FftPlan m_plan;
    mutable Scratch m_scratch;
};

/// Partitions kept of an HRIR (1024 taps with its onset delay); longer sets are refused.
constexpr uint32_t kMaxHrtfPartitions = 4;

/// The SOFA file used as the default HRTF.
std::string defaultHrtfPath();

/// A set of head-related impulse responses, resampled to the engine rate.
class Hrtf {
public:
    /// From the default set (no normalisation). None when it cannot be read.
    static std::unique_ptr<Hrtf> createDefault(const Context& ctx, const AudioSettings& settings);
    /// From a SOFA file (RMS-normalised). None when it cannot be read.
    static std::unique_ptr<Hrtf> fromFile(const Context& ctx, const AudioSettings& settings,
                                          const char* path);
    /// From SOFA bytes. None when they cannot be read.
    static std::unique_ptr<Hrtf> fromMemory(const Context& ctx, const AudioSettings& settings,
                                            const void* data, size_t size);
    ~Hrtf();

    uint32_t measurements() const { return m_measurements; }
    uint32_t filterLength() const { return m_filterLength; }
    /// The filters for a direction in listener space (x right, y up, z back), copied into left and right
    /// (each sized for kMaxHrtfPartitions). `scratch` holds 2 x (kMaxHrtfPartitions x kPartition) floats;
    /// `plan` is the calling thread's. Interpolated filters use the SOFA reader's own buffers, so they are
    /// asked for on one thread only (the device thread).
    void filters(const float direction[3], bool nearest, FilterSpectrum& left, FilterSpectrum& right,
                 float* scratch, const FftPlan& plan) const;
    /// The measurement nearest a direction (for tests and change detection).
    int nearestIndex(const float direction[3]) const;

private:
    Hrtf() = default;
    bool build(MYSOFA_EASY* easy, uint32_t filterLength, uint32_t rate);
    MYSOFA_EASY* m_easy = nullptr;
    uint32_t m_rate = 0;
    uint32_t m_filterLength = 0;
    uint32_t m_measurements = 0;
    uint32_t m_partitions = 0;
    std::vector<kiss_fft_cpx> m_table; // measurements x 2 ears x partitions x kBins
};

/// Parameters of one binaural apply.
struct BinauralParams {
    float direction[3] = {0, 0, 1}; ///< unit vector in listener space
    bool nearest = false;           ///< nearest-neighbour instead of interpolated filters
    float spatialBlend = 1.0f;      ///< 0: the input unchanged in both ears, 1: fully binaural
    const Hrtf* hrtf = nullptr;
};

/// Renders a mono signal to two ears (latency kPartition frames).
class BinauralEffect {
public:
    static std::unique_ptr<BinauralEffect> create(const Context& ctx, const AudioSettings& settings,
                                                  const Hrtf& hrtf);
    void reset();
    /// n <= the frame size. Writes n frames to left and right.
    void apply(const BinauralParams& params, const float* in, uint32_t n, float* left, float* right);
    /// The mixer's apply: n frames from `frame` of the engine's clock, within the bus's current block.
    /// While the effect's partitions end on the bus's, its ears go into the bus and this returns false;
    /// otherwise it writes n frames to left and right as the apply above and returns true. An effect is
    /// driven by one of the two applies between resets.
    bool apply(const BinauralParams& params, const float* in, uint32_t n, uint64_t frame, BinauralBus& bus,
               float* left, float* right);
    /// Until the next reset the mixer's apply writes the effect's own ears, so that a source's tail ends
    /// with the source instead of playing on from the bus.
    void keepOwnEars();
    /// Frames that still come out after the input stops: the latency and the current filter's length.
    uint32_t tailFrames() const { return kPartition * (1 + std::max<uint32_t>(1, m_cur[0].partitions)); }

private:
    BinauralEffect(const Context& ctx, uint32_t frameSize);
    /// One partition of input: into `slot` when on the bus, else into the queued ears.
    void processBlock(BinauralBus::Slot* slot);
    /// Whether nothing of past input is still to be heard, so the partition phase can move freely.
    bool quiet() const;
    void joinBus(uint64_t frame, BinauralBus& bus);
    void leaveBus();
    const Context& m_ctx;
    BinauralParams m_params;
    InputLine m_line;
    FilterSpectrum m_cur[2];
    bool m_haveFilter = false;
    const Hrtf* m_filterHrtf = nullptr;
    float m_filterDir[3] = {0, 0, 0};
    int m_filterIndex = -1;
    bool m_filterNearest = false;
    std::vector<float> m_in;
    uint32_t m_inFill = 0;
    std::vector<float> m_outL, m_outR;
    uint32_t m_outCount = 0;
    bool m_onBus = false;
    bool m_ownEars = false;
    uint64_t m_busFrame = 0; // the frame the next bus apply should start at
};

/// Parameters of one direct apply.
struct DirectParams {
    bool applyDistance = false;
    bool applyAirAbsorption = false;
    bool applyDirectivity = false;
    float distanceAttenuation = 1.0f;
    float airAbsorption[3] = {1, 1, 1};
    float directivity = 1.0f;
};

/// Distance attenuation, directivity (broadband gains) and air absorption (a three-band equaliser).
class DirectEffect {
public:
    static std::unique_ptr<DirectEffect> create(const AudioSettings& settings, uint32_t channels);
    void reset();
    void apply(const DirectParams& params, const float* in, float* out, uint32_t n);

private:
    explicit DirectEffect(const AudioSettings& settings);
    float m_lowCoef, m_highCoef;
    float m_low = 0, m_high = 0;
    float m_prev[3] = {1, 1, 1};
    bool m_first = true;
};

/// A room response in first-order ambisonics, already in partition spectra.
struct ImpulseResponse {
    uint32_t length = 0;
    FilterSpectrum channels[4];
    float reverbTimes[3] = {0, 0, 0};
};

enum class ReflectionType { Convolution, Parametric };

struct ReflectionParams {
    ReflectionType type = ReflectionType::Convolution;
    const ImpulseResponse* ir = nullptr;
    float reverbTimes[3] = {0, 0, 0};
    uint32_t channels = 4;
    uint32_t irSize = 0;
};

/// Convolves a mono signal with a room response (four ambisonic outputs), or runs a parametric tail.
class ReflectionEffect {
public:
    static std::unique_ptr<ReflectionEffect> create(const Context& ctx, const AudioSettings& settings,
                                                    uint32_t irSize, uint32_t channels);
    void reset();
    /// out holds params.channels buffers of n frames.
    void apply(const ReflectionParams& params, const float* in, uint32_t n, float* const* out);

private:
    ReflectionEffect(const Context& ctx, const AudioSettings& settings, uint32_t partitions);
    void convolveBlock(const ImpulseResponse& ir);
    float parametricSample(float x, const float times[3]);
    const Context& m_ctx;
    uint32_t m_rate;
    InputLine m_line;
    std::vector<float> m_in;
    uint32_t m_inFill = 0;
    std::vector<float> m_out[4];
    uint32_t m_outCount = 0;
    std::vector<float> m_block;
    // Parametric tail: four damped combs and two allpasses.
    std::vector<float> m_comb[4];
    uint32_t m_combPos[4] = {0, 0, 0, 0};
    float m_combStore[4] = {0, 0, 0, 0};
    std::vector<float> m_ap[2];
    uint32_t m_apPos[2] = {0, 0};
};

/// Decodes first-order ambisonics (W, Y, Z, X) to two ears with two virtual cardioids.
class AmbisonicsBinauralEffect {
public:
    /// The HRTF may be absent still (an engine that gets its HRTF later).
    static std::unique_ptr<AmbisonicsBinauralEffect> create(const AudioSettings& settings, const Hrtf* hrtf,
                                                            uint32_t order);
    void reset() {}
    void apply(const float* const* in, uint32_t n, float* left, float* right);
};

/// An acoustic material.
struct Material {
    float absorption[3] = {0.1f, 0.2f, 0.3f};
    float scattering = 0.05f;
    float transmission[3] = {0.1f, 0.05f, 0.03f};
};

/// Triangles with materials.
class StaticMesh {
public:
    static std::unique_ptr<StaticMesh> create(const float* vertices, int32_t vertexCount,
                                              const int32_t* triangles, int32_t triangleCount,
                                              const int32_t* materialIndices, const Material* materials,
                                              int32_t materialCount);
    bool setMaterial(int32_t index, const Material& material);
    std::vector<float> vertices;
    std::vector<int32_t> triangles;
    std::vector<int32_t> materialIndices;
    std::vector<Material> materials;
};

/// A set of meshes; changes reach simulators at commit. Meshes belong to the callers' thread; a commit
/// freezes them into an immutable snapshot, the only form the simulator thread ever reads.
class Scene {
public:
    static std::unique_ptr<Scene> create();
    void add(StaticMesh* mesh);
    void remove(StaticMesh* mesh);
    void commit();
    size_t meshCount() const { return m_meshes.size(); }
    size_t committedTriangles() const;

    struct Snapshot {
        std::vector<float> vertices; // x, y, z
        std::vector<float> areas;    // one per triangle
        std::vector<Material> materials;
        std::vector<int32_t> triangleMaterial;
    };
    std::shared_ptr<const Snapshot> committed() const { return m_committed; }

private:
    std::vector<StaticMesh*> m_meshes;
    std::shared_ptr<const Snapshot> m_committed = std::make_shared<const Snapshot>();
};

/// What the simulator is set up for.
struct SimulationSettings {
    uint32_t maxRays = 4096;
    uint32_t diffuseSamples = 32;
    float maxDuration = 1.5f;
    uint32_t maxOrder = 1;
    uint32_t maxSources = 8;
    uint32_t threads = 2;
    uint32_t sampleRate = 48000;
    uint32_t frameSize = 256;
};

/// Listener frame and trace settings shared by every source.
struct SharedInputs {
    float origin[3] = {0, 0, 0};
    float ahead[3] = {0, 0, -1};
    float up[3] = {0, 1, 0};
    float right[3] = {1, 0, 0};
    uint32_t rays = 4096;
    uint32_t bounces = 8;
    float duration = 1.0f;
    uint32_t order = 1;
    float irradianceMinDistance = 1.0f;
};

class Simulator;

/// A point the simulator computes a room response for.
class SimSource {
public:
    static std::unique_ptr<SimSource> create(Simulator& simulator);
    void setInputs(const float origin[3]) {
        for (int i = 0; i < 3; ++i)
            m_origin[i] = origin[i];
    }
    /// The last response (kept alive until two runs later) and its reverberation times.
    const ImpulseResponse* response() const { return m_current.get(); }

private:
    friend class Simulator;
    float m_origin[3] = {0, 0, 0};
    std::unique_ptr<ImpulseResponse> m_current, m_previous;
};

/// Estimates room responses from the committed scene: Sabine reverberation times per band, and a
/// decaying diffuse tail in first-order ambisonics.
class Simulator {
public:
    static std::unique_ptr<Simulator> create(const Context& ctx, const SimulationSettings& settings);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    /// Takes the scene's committed snapshot for the next commit (while no simulator thread runs).
    void setScene(const Scene* scene);
    /// Hands a newer snapshot to the simulator thread from any thread; its next commit takes it. A snapshot
    /// offered before and not yet taken is dropped.
    void offer(std::shared_ptr<const Scene::Snapshot> snapshot);
    /// Whether an offered snapshot still waits for a commit.
    bool offerPending() const { return m_offered.load() != nullptr; }
    void setSharedInputs(const SharedInputs& inputs) { m_shared = inputs; }
    void add(SimSource* source);
    void remove(SimSource* source);
    void commit();
    void runReflections();
    size_t sourceCount() const { return m_sources.size(); }

private:
    explicit Simulator(const SimulationSettings& s) : m_settings(s) {}
    FftPlan m_plan; // the simulator thread's own
    SimulationSettings m_settings;
    SharedInputs m_shared;
    std::shared_ptr<const Scene::Snapshot> m_pendingScene, m_scene;
    // Owned: a heap holder passes between threads by exchange, so only one side ever has it.
    std::atomic<std::shared_ptr<const Scene::Snapshot>*> m_offered{nullptr};
    std::vector<SimSource*> m_pendingSources;
    std::vector<SimSource*> m_sources;
    uint32_t m_seed = 1;
};

/// Sabine reverberation times (seconds) for a snapshot; zero without geometry.
void sabineTimes(const Scene::Snapshot& snapshot, float times[3]);

} // namespace purlbeam::phonon
