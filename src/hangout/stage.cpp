/*
 * Runs the sound engine for one hangout at a time. start brings the engine up, then has the HRTF
 * set built on the executor's pool; stop withdraws that work, detaches the voices and shuts the
 * engine down. Voices live in a map sorted by identity, and a change of members or layout goes
 * through arrange, which creates missing engine voices and moves placed ones along the arc. A
 * voice's handle and channel count are shared with the thread that pushes its frames, so they
 * change only under the voice's mutex.
 */
#include "hangout/stage.h"

#include "audio/sound_pack.h"
#include "core/executor.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace sonvela::hangout {
namespace {

constexpr float kPi = 3.1415927f;

// The size test must come first: with a suffix longer than s the subtraction would wrap and
// compare would throw.
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/// A set built on the pool; freed wherever it is dropped unless the engine took it.
struct BuiltHrtf {
    PbHrtfSet* set = nullptr;
    BuiltHrtf() = default;
    // A copy would free the same set a second time, so the holder travels in a shared_ptr instead.
    BuiltHrtf(const BuiltHrtf&) = delete;
    BuiltHrtf& operator=(const BuiltHrtf&) = delete;
    ~BuiltHrtf() { pb_hrtf_set_free(set); }
};

} // namespace

ArcPoint arcPoint(size_t index, size_t count) {
    ArcPoint p;
    if (count > 1) {
        const float c = float(count - 1);
        // Neighbours sit 50 degrees apart until the arc is full, then they close up. Three voices
        // spread over 100 degrees, at -50, 0 and 50; five are held to 150, so they stand 37.5
        // apart from -75 to 75. A lone voice skips this and stays at 0, straight ahead.
        const float spread = std::min(c * kArcStepDegrees, kArcMaxSpreadDegrees);
        p.angleDegrees = float(index) * spread / c - spread * 0.5f;
    }
    const float radians = p.angleDegrees * kPi / 180.0f;
    p.x = kArcRadius * std::sin(radians);
    p.z = -kArcRadius * std::cos(radians);
    return p;
}

std::string stageStartFailure(PbResult code) {
    const char* why = nullptr;
    switch (code) {
    case PB_ERROR_DEVICE_FAILED:
        why = "the sound output didn't open. Check that your speakers or headphones are connected and "
              "not in use by another program, then join again.";
        break;
    case PB_ERROR_NOT_INITIALIZED:
        why = "no sound output was found. Connect speakers or headphones, then join again.";
        break;
    case PB_ERROR_OUT_OF_MEMORY:
        why = "the computer is short of memory. Close some programs, then join again.";
        break;
    case PB_ERROR_PHONON_FAILED:
        why = "the spatial sound didn't start. Join again, or restart Sonvela if it keeps happening.";
        break;
    case PB_ERROR_ALREADY_INITIALIZED:
        why = "the sound engine is still busy with the last hangout. Join again in a moment.";
        break;
    // Catches every code without a sentence of its own, so why is never null when it is joined
    // below.
    default:
        why = "the sound engine didn't start. Join again, or restart Sonvela if it keeps happening.";
        break;
    }
    return std::string("Couldn't start hangout audio: ") + why;
}

Stage::~Stage() {
    // Needed even when the engine never started: the HRTF completion holds a bare this, and stop
    // cancels its token.
    stop();
}

std::optional<std::string> Stage::start(const std::string& output, OutputTap tap) {
    // A second start changes nothing: its output and tap are ignored, and no new HRTF load begins.
    if (m_started)
        return std::nullopt;
    PbConfig config{};
    config.sampleRate = kStageSampleRate;
    config.frameSize = 0;
    config.devicePeriodFrames = kDevicePeriodFrames;
    config.deviceBufferMs = kDeviceBufferMs;
    config.deviceQueueMs = kDeviceQueueMs;
    config.maxSources = kStageSources;
    config.hrtfPath = nullptr;
    config.hrtfLater = 1; // read on the pool: the window must not freeze for it at every join
    // The flag is read here and in setOutput, and the listener is called from the device's thread
    // without a lock, so openDeviceBehind belongs before start. The engine keeps this as a plain
    // pointer until pb_shutdown.
    if (m_deviceLater) {
        config.deviceLater = 1;
        config.deviceListener = &Stage::onDevice;
        config.deviceListenerUser = this;
    }
    const PbResult r = pb_init(&config);
    if (r != PB_OK) {
        // The engine's own name of the failure is for the log; the member hears what to do about it.
        spdlog::warn("stage: the engine didn't start ({})", pb_result_name(r));
        return stageStartFailure(r);
    }
    // Set before the calls below, since setOutput and deviceStats return early on a stage that
    // isn't started.
    m_started = true;
    spdlog::info("stage: started at {} Hz", kStageSampleRate);
    loadHrtf();
    if (!output.empty())
        setOutput(output);
    else
        logOutput("the system default");
    if (tap.callback)
        pb_set_output_tap(tap.callback, tap.user);
    return std::nullopt;
}

// Called on the device's thread, so it reads only the listener and leaves the voices and the other
// UI-thread state alone.
void Stage::onDevice(int32_t event, void* user) {
    auto* self = static_cast<Stage*>(user);
    // An event that matches no case is reported as a failure.
    audio::DeviceNews news = audio::DeviceNews::Failed;
    switch (event) {
    case PB_DEVICE_OPENED:
        news = audio::DeviceNews::Opened;
        break;
    case PB_DEVICE_LOST:
        news = audio::DeviceNews::Lost;
        break;
    case PB_DEVICE_BACK:
        news = audio::DeviceNews::Back;
        break;
    case PB_DEVICE_UNPLUGGED:
        news = audio::DeviceNews::Unplugged;
        break;
    default:
        break;
    }
    spdlog::info("stage: the output device {}", audio::deviceNewsText(news));
    if (self->m_deviceListener)
        self->m_deviceListener(news);
}

void Stage::loadHrtf() {
    // Each start needs a fresh token: the previous one may have been cancelled by stop, and would
    // withdraw this load too.
    m_hrtfLoad = CancelToken();
    m_hrtfReady = false;
    const auto asked = std::chrono::steady_clock::now();
    // The pool's part captures copies of the token and the builder, not this, so the stage may
    // stop or be destroyed while a set is being built. Only the completion touches the stage.
    m_executor.run(
        m_hrtfLoad,
        [token = m_hrtfLoad, build = m_buildHrtf]() -> Result<std::shared_ptr<BuiltHrtf>> {
            // A join left before a worker came here wants no set: building one costs most of a second.
            if (token.isCancelled()) {
                spdlog::debug("stage: the HRTF set of a stopped start isn't built");
                return Error{0, "hrtf", "", "withdrawn"};
            }
            auto built = std::make_shared<BuiltHrtf>();
            const PbResult r = build ? build(kStageSampleRate, &built->set)
                                     : pb_hrtf_set_build(nullptr, kStageSampleRate, &built->set);
            if (r != PB_OK)
                return Error{0, "hrtf", "", pb_result_name(r)};
            return built;
        },
        // Runs only while this start lasts: stop and the destructor cancel the token first.
        [this, asked](Result<std::shared_ptr<BuiltHrtf>> built) {
            // A failed load isn't fatal: the stage keeps running with m_hrtfReady false.
            if (!built) {
                spdlog::warn("stage: couldn't read the HRTF set ({}); placed voices stay unfiltered",
                             built.error().details);
                return;
            }
            // On refusal the holder still owns the set and frees it with its last reference;
            // ownership is given up only after PB_OK.
            if (const PbResult r = pb_hrtf_set_use(built.value()->set); r != PB_OK) {
                spdlog::warn("stage: the engine refused the HRTF set ({})", pb_result_name(r));
                return;
            }
            built.value()->set = nullptr; // the engine's now
            m_hrtfReady = true;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - asked);
            spdlog::info("stage: HRTF set ready after {} ms", ms.count());
        });
}

void Stage::stop() {
    // Comes before the test of m_started, so pending work is withdrawn whether or not the engine
    // runs.
    m_hrtfLoad.cancel();
    m_hrtfReady = false;
    if (!m_started)
        return;
    for (auto& [identity, v] : m_voices) {
        // The room's thread may still hold this voice after the map is cleared. Taking the lock
        // waits out a push in progress, and later pushes see -1 and return instead of reaching an
        // engine that has shut down.
        std::lock_guard lock(v->mutex);
        v->handle = -1; // the shutdown below frees every engine voice
    }
    m_voices.clear();
    // Both lists say what this run of the engine has loaded. If they outlived it, playClip would
    // skip loading in the next run.
    m_sounds.clear();
    m_clips.clear();
    pb_shutdown();
    m_started = false;
}

void Stage::setOutput(const std::string& name) {
    if (!m_started)
        return;
    if (m_deviceLater) {
        // Looked up and opened on the device's thread: no listing waits here on a sound server.
        if (pb_select_output_name(name.c_str()) == PB_OK)
            logOutput(name.empty() ? std::string("the system default") : "\"" + name + "\"");
        return;
    }
    std::vector<PbOutputInfo> outputs(kStageMaxOutputs);
    int32_t count = 0;
    if (pb_list_outputs(outputs.data(), kStageMaxOutputs, &count) != PB_OK)
        return;
    // Keeps the loop inside the vector whatever count the engine reports.
    count = std::clamp<int32_t>(count, 0, int32_t(kStageMaxOutputs));
    const PbOutputInfo* match = nullptr;
    // Stops at the first match, so of two outputs with the same name the earlier one is taken.
    for (int32_t i = 0; i < count && !match; ++i) {
        const auto& o = outputs[size_t(i)];
        if (name.empty() ? o.isDefault != 0 : name == o.name)
            match = &o;
    }
    if (!match) {
        spdlog::warn("stage: output \"{}\" not found, keeping the current one", name);
        return;
    }
    const std::string chosen = match->name;
    if (pb_select_output(match->index) != PB_OK) {
        spdlog::warn("stage: couldn't switch to \"{}\"", chosen);
        return;
    }
    logOutput("\"" + chosen + "\"");
}

void Stage::logOutput(const std::string& label) {
    // This read also restarts the engine's largest-request figure, so the next caller of
    // deviceStats sees only requests made after this log line.
    if (auto s = deviceStats())
        spdlog::info("stage: playing on {} ({}, {} Hz, period {} x {})", label, s->backend, s->sampleRate,
                     s->periodFrames, s->periods);
    else
        spdlog::info("stage: playing on {}", label);
}

std::optional<Stage::DeviceStats> Stage::deviceStats() const {
    PbDeviceStats e{};
    if (!m_started || pb_device_stats(&e) != PB_OK)
        return std::nullopt;
    DeviceStats s;
    // The length is bounded by the array, so a name that fills it without a terminator isn't read
    // past its end.
    s.backend = std::string(e.backend, strnlen(e.backend, sizeof e.backend));
    s.sampleRate = e.sampleRate;
    s.periodFrames = e.periodFrames;
    s.periods = e.periods;
    s.maxRequest = e.maxRequest;
    s.seconds = e.clockSeconds;
    const double expected = e.clockSeconds * double(kStageSampleRate);
    // Parts per million between the frames the device's clock counted and those due. Over 10 s
    // 480000 are due; 480048 counted gives 100, a device running fast. Zero until time has passed,
    // which avoids a division by zero.
    s.driftPpm = expected > 0 ? (double(e.clockFrames) / expected - 1.0) * 1000000.0 : 0.0;
    // 960 queued frames at 48000 Hz give 20 ms. The product is taken in 64 bits so that a large
    // count can't overflow.
    s.queueMs = e.sampleRate > 0 ? static_cast<uint32_t>(uint64_t(e.queueFrames) * 1000 / e.sampleRate) : 0;
    s.queueRaises = e.queueRaises;
    return s;
}

uint64_t Stage::clipCount() const {
    return m_started ? pb_clip_count() : 0;
}

std::vector<std::pair<std::string, Voice::Stats>> Stage::voiceStats() const {
    std::vector<std::pair<std::string, Voice::Stats>> out;
    out.reserve(m_voices.size());
    // Not a passive read: Voice::stats resets each attached voice's peak.
    for (const auto& [identity, v] : m_voices)
        out.emplace_back(identity, v->stats());
    return out;
}

void Stage::loadSounds(const audio::SoundPack& pack) {
    if (!m_started)
        return;
    const std::string prefix = kHangoutSoundPrefix;
    const std::string suffix = kHangoutSoundSuffix;
    for (const auto& name : pack.names(prefix)) {
        // The length test keeps the subtraction below from wrapping. "hangouts/join-stage.wav" has
        // 23 characters; less 9 and 4, the 10 of "join-stage" remain.
        if (!endsWith(name, suffix) || name.size() < prefix.size() + suffix.size())
            continue;
        const std::string key = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        const auto bytes = pack.read(name);
        if (bytes && !bytes->empty() &&
            pb_buffer_load_memory(key.c_str(), bytes->data(), bytes->size()) == PB_OK)
            m_sounds.push_back(key);
        else
            spdlog::warn("stage: couldn't load the sound {}", key);
    }
}

void Stage::playSound(const std::string& key, float volume) {
    // A key that was never loaded is passed over silently, as is any call before start.
    if (!m_started || std::find(m_sounds.begin(), m_sounds.end(), key) == m_sounds.end())
        return;
    // The two volumes multiply: 0.5 on a stage at 0.4 plays at 0.2.
    const float gain = std::clamp(volume, 0.0f, 1.0f) * m_volume;
    PbHandle handle = -1;
    pb_play_2d(key.c_str(), 0, 1.0f, gain, 0, &handle);
}

bool Stage::playClip(const std::string& name,
                     const std::function<std::optional<std::vector<uint8_t>>()>& loader, float volume) {
    if (!m_started)
        return false;
    // The loader runs only for a name not yet loaded in this run. A failure isn't remembered, so
    // the next call tries again.
    if (std::find(m_clips.begin(), m_clips.end(), name) == m_clips.end()) {
        const auto bytes = loader ? loader() : std::nullopt;
        if (!bytes || bytes->empty() ||
            pb_buffer_load_memory(name.c_str(), bytes->data(), bytes->size()) != PB_OK) {
            spdlog::warn("stage: couldn't load the sound {}", name);
            return false;
        }
        m_clips.push_back(name);
    }
    // clamp would let NaN through, since its comparisons are all false, so NaN is turned into
    // silence first.
    const float gain = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    PbHandle handle = -1;
    return pb_play_2d(name.c_str(), 0, 1.0f, gain, 0, &handle) == PB_OK;
}

std::shared_ptr<Voice> Stage::addVoice(const std::string& identity, bool centred) {
    // An existing voice is returned as it is and centred is ignored; setCentred is what changes
    // it.
    if (auto it = m_voices.find(identity); it != m_voices.end())
        return it->second;
    auto v = std::make_shared<Voice>(centred);
    // Set before the voice is handed out, so its first block is already scaled by the stage's
    // volume.
    v->stageGain.store(m_volume);
    m_voices.emplace(identity, v);
    // The whole arc is laid out again, because the order is by identity and a newcomer can land in
    // the middle. With "al" and "cy" at -25 and 25, adding "bo" moves them to -50 and 50 and takes
    // 0.
    if (m_started)
        arrange();
    return v;
}

void Stage::removeVoice(const std::string& identity) {
    auto it = m_voices.find(identity);
    if (it == m_voices.end())
        return;
    // Released before it is erased: another holder of the pointer may go on pushing, and the
    // cleared handle makes those pushes stop short of the engine.
    it->second->release();
    m_voices.erase(it);
    if (m_started)
        arrange();
}

void Stage::removeVoices() {
    for (auto& [identity, v] : m_voices)
        v->release();
    m_voices.clear();
}

std::shared_ptr<Voice> Stage::voice(const std::string& identity) const {
    auto it = m_voices.find(identity);
    return it == m_voices.end() ? nullptr : it->second;
}

void Stage::setCentred(const std::string& identity, bool centred) {
    auto it = m_voices.find(identity);
    if (it == m_voices.end() || it->second->centred == centred)
        return;
    // Recorded even while the stage is flat, where every voice is 2D anyway; it then counts once
    // setSpatial turns placing on.
    it->second->centred = centred;
    if (m_started && m_spatial) {
        // An engine voice is created either 2D or 3D, so the old one is let go and arrange creates
        // the other kind. The remaining placed voices shift too, as their number has changed.
        it->second->release();
        arrange();
    }
}

void Stage::setSpatial(bool on) {
    if (m_spatial == on)
        return;
    m_spatial = on;
    if (!m_started)
        return;
    // Every voice is released, and arrange then creates each anew in the layout the new mode calls
    // for.
    for (auto& [identity, v] : m_voices)
        v->release();
    arrange();
}

void Stage::setVolume(float volume) {
    m_volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    // stageGain is atomic, so no lock is taken; a voice picks up the new value at its next push.
    for (auto& [identity, v] : m_voices)
        v->stageGain.store(m_volume);
}

void Stage::arrange() {
    // Counted in a pass of its own, since each angle depends on how many voices are placed.
    // Centred voices take no slot on the arc.
    size_t placed = 0;
    for (const auto& [identity, v] : m_voices)
        placed += v->centred ? 0 : 1;
    const size_t count = std::max<size_t>(placed, 1);
    size_t k = 0;
    for (auto& [identity, v] : m_voices) {
        if (v->centred) {
            placeVoice(*v, 0, count);
        } else {
            placeVoice(*v, k, count);
            ++k;
        }
    }
}

void Stage::placeVoice(Voice& v, size_t index, size_t count) {
    const ArcPoint p = arcPoint(index, count);
    const bool twoD = !m_spatial || v.centred;
    // push reads handle and channels under this lock. Both are set together, so a block is never
    // laid out for the wrong kind of voice.
    std::lock_guard lock(v.mutex);
    // A creation that failed leaves -1 here, so the next arrange tries again. An existing 2D voice
    // needs nothing.
    if (v.handle == -1) {
        v.handle = createVoice(p.x, p.z, twoD);
        v.channels = twoD ? 2 : 1;
    } else if (!twoD) {
        pb_source_set_position(v.handle, p.x, 0.0f, p.z);
    }
}

PbHandle Stage::createVoice(float x, float z, bool twoD) {
    PbHandle handle = -1;
    const PbResult r = twoD ? pb_voice_create_2d(1.0f, 2, kVoiceLatencyMs, kVoiceLowMarkMs, &handle)
                            : pb_voice_create_3d(x, 0.0f, z, 1.0f, kVoiceMaxDistance, kVoiceLatencyMs,
                                                 kVoiceLowMarkMs, &handle);
    if (r != PB_OK) {
        spdlog::warn("stage: couldn't create a voice ({})", pb_result_name(r));
        // With -1 the voice stays in the map but silent: push still measures its frames, then
        // drops them.
        return -1;
    }
    return handle;
}

} // namespace sonvela::hangout
