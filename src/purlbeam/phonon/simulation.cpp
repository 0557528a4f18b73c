/*
 * Turns triangle meshes into frozen scene snapshots and, from these, synthesises a reverberant
 * tail for each sound source. Edits to meshes, scenes and source lists stay pending: a scene
 * commit flattens its meshes into a new snapshot, a simulator takes that by pointer, and the
 * simulator's own commit makes it current. The reflection run then reads only committed state,
 * estimates decay times from the scene's size and absorption, and leaves the partitioned spectra
 * on the sources.
 */
#include "purlbeam/phonon/phonon.h"

#include <algorithm>
#include <cmath>

namespace purlbeam::phonon {

std::unique_ptr<StaticMesh> StaticMesh::create(const float* vertices, int32_t vertexCount,
                                               const int32_t* triangles, int32_t triangleCount,
                                               const int32_t* materialIndices, const Material* materials,
                                               int32_t materialCount) {
    if (!vertices || !triangles || vertexCount < 3 || triangleCount < 1 || !materials || materialCount < 1)
        return nullptr;
    auto mesh = std::make_unique<StaticMesh>();
    mesh->vertices.assign(vertices, vertices + size_t(vertexCount) * 3);
    mesh->triangles.assign(triangles, triangles + size_t(triangleCount) * 3);
    // Rejecting bad indices here lets Scene::commit index the vertices without checks of its own.
    for (int32_t t : mesh->triangles)
        if (t < 0 || t >= vertexCount)
            return nullptr;
    mesh->materials.assign(materials, materials + materialCount);
    mesh->materialIndices.resize(size_t(triangleCount), 0);
    // Without indices, triangles keep material 0; given ones are clamped, so with 3 materials an
    // index of 7 becomes 2.
    if (materialIndices)
        for (int32_t i = 0; i < triangleCount; ++i)
            mesh->materialIndices[size_t(i)] = std::clamp(materialIndices[i], 0, materialCount - 1);
    return mesh;
}

// The change reaches a simulation only through the next Scene::commit, as snapshots hold copies of
// the materials.
bool StaticMesh::setMaterial(int32_t index, const Material& material) {
    if (index < 0 || size_t(index) >= materials.size())
        return false;
    materials[size_t(index)] = material;
    return true;
}

std::unique_ptr<Scene> Scene::create() {
    return std::make_unique<Scene>();
}

// Meshes are held by raw pointer, so one must outlive its stay in the list; adding it twice has no
// effect.
void Scene::add(StaticMesh* mesh) {
    if (mesh && std::find(m_meshes.begin(), m_meshes.end(), mesh) == m_meshes.end())
        m_meshes.push_back(mesh);
}

void Scene::remove(StaticMesh* mesh) {
    m_meshes.erase(std::remove(m_meshes.begin(), m_meshes.end(), mesh), m_meshes.end());
}

size_t Scene::committedTriangles() const {
    return m_committed->areas.size();
}

void Scene::commit() {
    Snapshot s;
    for (const StaticMesh* mesh : m_meshes) {
        // Mesh-local material indices are shifted past the materials already gathered: after a
        // mesh with 2 materials, index 1 of the next becomes 3.
        const int32_t base = int32_t(s.materials.size());
        s.materials.insert(s.materials.end(), mesh->materials.begin(), mesh->materials.end());
        for (size_t t = 0; t < mesh->triangles.size() / 3; ++t) {
            const float* a = &mesh->vertices[size_t(mesh->triangles[3 * t]) * 3];
            const float* b = &mesh->vertices[size_t(mesh->triangles[3 * t + 1]) * 3];
            const float* c = &mesh->vertices[size_t(mesh->triangles[3 * t + 2]) * 3];
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                u[0] * v[1] - u[1] * v[0]};
            // Half the length of the edges' cross product is the triangle's area; a degenerate
            // triangle adds 0 but keeps its entry, so areas and triangleMaterial stay parallel.
            s.areas.push_back(0.5f * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
            s.triangleMaterial.push_back(base + mesh->materialIndices[t]);
            for (const float* p : {a, b, c})
                s.vertices.insert(s.vertices.end(), p, p + 3);
        }
    }
    // A new snapshot replaces the old one instead of changing it, so a simulator still holding the
    // old one reads consistent data.
    m_committed = std::make_shared<const Snapshot>(std::move(s));
}

void sabineTimes(const Scene::Snapshot& s, float times[3]) {
    times[0] = times[1] = times[2] = 0;
    if (s.areas.empty())
        return;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < s.vertices.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], s.vertices[i + size_t(k)]);
            hi[k] = std::max(hi[k], s.vertices[i + size_t(k)]);
        }
    // The volume is that of the bounding box, at least 1, so a flat scene still gives a usable
    // value.
    const double volume =
        std::max(1.0, double(hi[0] - lo[0]) * double(hi[1] - lo[1]) * double(hi[2] - lo[2]));
    double area = 0, absorbed[3] = {0, 0, 0};
    for (size_t t = 0; t < s.areas.size(); ++t) {
        const Material& m = s.materials[size_t(s.triangleMaterial[t])];
        area += s.areas[t];
        // The floor of 0.01 keeps the later divisor above zero for fully reflective materials.
        for (int b = 0; b < 3; ++b)
            absorbed[b] += double(s.areas[t]) * std::clamp(double(m.absorption[b]), 0.01, 1.0);
    }
    if (area <= 0)
        return;
    // Sabine's formula per band: a 10 x 10 x 3 box has volume 300 and area 260, so absorption 0.1
    // gives 0.161 * 300 / 26, about 1.86 s.
    for (int b = 0; b < 3; ++b)
        times[b] = float(std::clamp(0.161 * volume / absorbed[b], 0.05, 10.0));
}

std::unique_ptr<Simulator> Simulator::create(const Context&, const SimulationSettings& settings) {
    if (!settings.sampleRate || !settings.frameSize || settings.maxOrder != 1 || settings.maxDuration <= 0)
        return nullptr;
    std::unique_ptr<Simulator> sim(new Simulator(settings));
    if (!sim->m_plan.ok())
        return nullptr;
    return sim;
}

std::unique_ptr<SimSource> SimSource::create(Simulator&) {
    return std::make_unique<SimSource>();
}

void Simulator::add(SimSource* source) {
    if (source &&
        std::find(m_pendingSources.begin(), m_pendingSources.end(), source) == m_pendingSources.end())
        m_pendingSources.push_back(source);
}

void Simulator::remove(SimSource* source) {
    // Only the pending list changes; m_sources keeps the pointer until the next commit, so the
    // source must live until then.
    m_pendingSources.erase(std::remove(m_pendingSources.begin(), m_pendingSources.end(), source),
                           m_pendingSources.end());
}

using SnapshotHolder = std::shared_ptr<const Scene::Snapshot>;

Simulator::~Simulator() {
    // Frees an offer that no commit picked up.
    std::unique_ptr<SnapshotHolder> left{m_offered.exchange(nullptr)};
}

void Simulator::setScene(const Scene* scene) {
    m_pendingScene = scene ? scene->committed() : nullptr;
}

// Passes a snapshot through one atomic pointer: whoever exchanges it out owns the holder, so a
// newer offer frees an untaken older one.
void Simulator::offer(std::shared_ptr<const Scene::Snapshot> snapshot) {
    auto holder = std::make_unique<SnapshotHolder>(std::move(snapshot));
    std::unique_ptr<SnapshotHolder> dropped{m_offered.exchange(holder.release())};
}

void Simulator::commit() {
    // An offer overrides what setScene stored, and an offered null snapshot clears the scene.
    if (std::unique_ptr<SnapshotHolder> taken{m_offered.exchange(nullptr)})
        m_pendingScene = std::move(*taken);
    m_scene = m_pendingScene;
    m_sources = m_pendingSources;
}

void Simulator::runReflections() {
    if (!m_scene)
        return;
    float times[3];
    sabineTimes(*m_scene, times);
    const uint32_t rate = m_settings.sampleRate;
    const float duration = std::min(m_shared.duration, m_settings.maxDuration);
    for (SimSource* src : m_sources) {
        auto ir = std::make_unique<ImpulseResponse>();
        std::copy(times, times + 3, ir->reverbTimes);
        // The tail lasts the mid-band time, at least 0.05 s, but is cut at the duration limit.
        const float tail = std::min(duration, std::max(times[1], 0.05f));
        ir->length = std::max<uint32_t>(kPartition, uint32_t(tail * float(rate)));
        // A diffuse tail: noise under an exponential decay reaching -60 dB at the mid time, spread over
        // the four first-order channels, normalised to unit energy in W.
        std::vector<float> ch[4];
        for (auto& c : ch)
            c.assign(ir->length, 0.0f);
        // 6.9078 is ln 1000: at a time of 1 s and 48000 Hz, the envelope is 0.001 after 48000
        // samples.
        const float decay = 6.9078f / (std::max(times[1], 0.05f) * float(rate));
        double energy = 0;
        for (uint32_t i = 0; i < ir->length; ++i) {
            const float env = std::exp(-decay * float(i));
            for (int c = 0; c < 4; ++c) {
                m_seed = m_seed * 1664525u + 1013904223u;
                // The top 24 bits of the seed map to -1 up to just below 1; the seed runs on
                // across channels and sources, so their noise differs.
                const float noise = float(int32_t(m_seed >> 8) - (1 << 23)) / float(1 << 23);
                ch[c][i] = noise * env * (c == 0 ? 1.0f : 0.5f);
            }
            energy += double(ch[0][i]) * ch[0][i];
        }
        // Channel 0 alone sets the factor for all four, which keeps their balance; zero energy
        // gives silence instead of a division by zero.
        const float norm = energy > 0 ? float(0.5 / std::sqrt(energy)) : 0.0f;
        for (int c = 0; c < 4; ++c) {
            for (float& v : ch[c])
                v *= norm;
            ir->channels[c] = makeSpectrum(m_plan, ch[c].data(), ir->length);
        }
        // The previous response stays alive until the next run, so a mixer block holding it can finish.
        src->m_previous = std::move(src->m_current);
        src->m_current = std::move(ir);
    }
}

} // namespace purlbeam::phonon
