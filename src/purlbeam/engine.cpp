// Engine lifecycle, the output device, statistics, the HRTF and the small utilities.
#include "purlbeam/engine_state.h"
#include "purlbeam/entity_world.h"
#include "purlbeam/guard.h"
#include "purlbeam/reverb.h"
#include "purlbeam/scene_state.h"

#include "platform/audio/audio_device.h"
#include "platform/audio/device_owner.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

/// A built HRTF on its way to the engine.
struct PbHrtfSet {
    // Moved into the engine by pb_hrtf_set_use(), which then deletes the set.
    std::unique_ptr<purlbeam::phonon::Hrtf> hrtf;
    // The rate it was built for; pb_hrtf_set_use() refuses the set if the engine runs at another.
    uint32_t sampleRate = 0;
    // True when built from a file path, false for the default HRTF.
    bool sofa = false;
};

namespace purlbeam {

/// What a device opened later reaches the engine through, kept by its owner until it has closed:
/// cleared at shutdown, so a device still closing behind mixes nothing.
struct PbDeviceLink {
    // linkedMixer() and the news handler load this once per call and do nothing when it is null.
    std::atomic<PbEngine*> engine{nullptr};
    // Held for every use of the name: the select calls write it, and the device's thread reads and
    // clears it.
    std::mutex nameLock;
    std::string name; ///< the output to open; empty: the system default
};

namespace {

constexpr uint32_t kMaxOutputs = 256; // playback devices looked at when listing or selecting

// Made on first use, so engine() and isRunning() also work before pb_init(). pb_init() puts a new
// object in its place, so a reference to the engine must not be kept across that call.
std::unique_ptr<PbEngine>& instance() {
    static std::unique_ptr<PbEngine> g = std::make_unique<PbEngine>();
    return g;
}

// Sets the zero point for the statistics of a newly opened device. mixedFrames isn't reset; its
// value is noted and pb_device_stats() subtracts it: 48000 at the start and 72000 now make 24000
// frames for this device.
void startEpoch(PbEngine& e) {
    e.deviceStart = std::chrono::steady_clock::now().time_since_epoch().count();
    e.deviceStartFrames = e.mixedFrames.load();
    e.clockFromNextCallback = true;
    // The count skips 0 when it wraps: 4294967295 + 1 is 0 in 32 bits, and 1 is stored instead.
    uint32_t next = e.epoch.load() + 1;
    e.epoch.store(next == 0 ? 1 : next);
    e.callbacks.store(0);
    e.maxRequest.store(0);
    e.sharedDriftIntegral.store(0);
}

// Opens and starts the output on the caller's thread. Callers come here with no device open, and a
// failure at either step leaves it that way, with deviceOpen at 0.
PbResult openDevice(PbEngine& e, const char* name) {
    SvAudioDeviceConfig cfg = sv_audio_device_config_init(SV_AUDIO_PLAYBACK);
    cfg.deviceName = name;
    cfg.sampleRate = e.sampleRate;
    cfg.channels = 2;
    cfg.periodFrames = e.devicePeriodFrames;
    cfg.bufferMs = e.deviceBufferMs;
    cfg.queueMs = e.deviceQueueMs;
    cfg.dataCallback = mixerCallback;
    cfg.user = &e;
    SvAudioDevice* dev = nullptr;
    if (sv_audio_device_open(&cfg, &dev) != SV_AUDIO_OK)
        return PB_ERROR_DEVICE_FAILED;
    // The engine's fields and the epoch are set before the start, since the callback may run as
    // soon as the device has started.
    e.device = dev;
    e.deviceOpen.store(1);
    startEpoch(e);
    if (sv_audio_device_start(dev) != SV_AUDIO_OK) {
        sv_audio_device_close(dev);
        e.device = nullptr;
        e.deviceOpen.store(0);
        return PB_ERROR_DEVICE_FAILED;
    }
    return PB_OK;
}

// The user pointer is the link, not the engine, so a callback that comes late still has something
// valid to look in. With the engine gone it returns without writing to output.
void linkedMixer(void* user, float* output, const float* input, uint32_t frames) {
    if (PbEngine* e = static_cast<PbDeviceLink*>(user)->engine.load())
        mixerCallback(e, output, input, frames);
}

PbDeviceEvent eventOf(sonvela::audio::DeviceNews news) {
    using sonvela::audio::DeviceNews;
    switch (news) {
    case DeviceNews::Opened:
        return PB_DEVICE_OPENED;
    case DeviceNews::Failed:
        return PB_DEVICE_FAILED;
    case DeviceNews::Lost:
        return PB_DEVICE_LOST;
    case DeviceNews::Back:
        return PB_DEVICE_BACK;
    case DeviceNews::Unplugged:
        return PB_DEVICE_UNPLUGGED;
    }
    // Reached only by a value that no case names; it is reported as a failure.
    return PB_DEVICE_FAILED;
}

/// The device of an engine that doesn't wait for it: its owner opens it, and opens it again after
/// a loss, on a thread of its own ("stage-out"), and tells the engine's listener there.
void openDeviceLater(PbEngine& e) {
    // Shared by the engine, the owner's options and the two functions below, so it lives until the
    // last of them lets go.
    auto link = std::make_shared<PbDeviceLink>();
    link->engine = &e;
    e.deviceLink = link;
    sonvela::audio::DeviceOwner::Options options;
    options.thread = "stage-out";
    SvAudioDeviceConfig& cfg = options.config;
    cfg = sv_audio_device_config_init(SV_AUDIO_PLAYBACK);
    cfg.sampleRate = e.sampleRate;
    cfg.channels = 2;
    cfg.periodFrames = e.devicePeriodFrames;
    cfg.bufferMs = e.deviceBufferMs;
    cfg.queueMs = e.deviceQueueMs;
    cfg.dataCallback = linkedMixer;
    // A bare pointer, valid because options.keep holds the link as long as the owner needs it.
    cfg.user = link.get();
    cfg.streamName = "Hangout";
    cfg.role = "phone";
    options.keep = link;
    options.reopenUnplugged = true;
    options.deviceName = [link] {
        // The name is copied and the lock released before the listing, which may be slow; a call
        // that selects an output meanwhile doesn't have to wait for it.
        std::string name;
        {
            std::lock_guard lock(link->nameLock);
            name = link->name;
        }
        // Looked up here, on the device's thread: a name that isn't listed opens the system default.
        // A list that doesn't come (a server that doesn't answer) leaves the name to the open.
        if (name.empty())
            return name;
        std::vector<SvAudioDeviceInfo> list(kMaxOutputs);
        uint32_t n = 0;
        if (sv_audio_list_devices(SV_AUDIO_PLAYBACK, list.data(), kMaxOutputs, &n) != SV_AUDIO_OK)
            return name;
        for (uint32_t i = 0; i < n; ++i)
            if (name == list[i].name)
                return name;
        return std::string();
    };
    // Brings the engine's state up to date before calling the listener, so that a listener asking
    // for statistics finds deviceOpen and the epoch matching the news. After shutdown has cleared
    // the link, news is dropped.
    options.news = [link](sonvela::audio::DeviceNews news, SvAudioResult) {
        PbEngine* engine = link->engine.load();
        if (!engine)
            return;
        using sonvela::audio::DeviceNews;
        if (news == DeviceNews::Opened || news == DeviceNews::Back) {
            startEpoch(*engine);
            engine->deviceOpen.store(1);
        } else {
            engine->deviceOpen.store(0);
        }
        // The chosen output went: its place is taken by the system default.
        if (news == DeviceNews::Unplugged) {
            // The lock ends with this block, before the listener is called, because a listener
            // that selects another output needs the same lock.
            std::lock_guard lock(link->nameLock);
            link->name.clear();
        }
        if (engine->deviceListener)
            engine->deviceListener(eventOf(news), engine->deviceListenerUser);
    };
    e.deviceOwner = std::make_unique<sonvela::audio::DeviceOwner>(std::move(options));
    e.deviceOwner->open(true);
}

// Closes the device of either kind, the owner's or the engine's own, and does nothing much when
// there is none. The link must be cut before the wait: a block that starts later then finds no
// engine, and the wait covers the one already running.
void closeDevice(PbEngine& e) {
    if (e.deviceOwner) {
        // Nothing of the engine is mixed from here on, wherever the close has got to.
        e.deviceLink->engine.store(nullptr);
        waitMixerQuiescent();
        e.deviceOwner->close();
        e.deviceOwner.reset();
        e.deviceLink.reset();
    }
    if (e.device) {
        sv_audio_device_close(e.device); // returns after the last callback
        e.device = nullptr;
    }
    e.deviceOpen.store(0);
}

// A path comes before memory, and memory before the default. A null or empty path and null or
// empty data fall through to the next choice. Callers must check for null, which means that
// building failed.
std::unique_ptr<phonon::Hrtf> makeHrtf(PbEngine& e, const char* path, const void* data, size_t size) {
    if (path && *path)
        return phonon::Hrtf::fromFile(*e.phonon, e.audio, path);
    if (data && size)
        return phonon::Hrtf::fromMemory(*e.phonon, e.audio, data, size);
    return phonon::Hrtf::createDefault(*e.phonon, e.audio);
}

// The last release steps, shared by a failed start and by shutdown: HRTFs, the phonon context, the
// mix buffers, then the audio context.
void releaseCore(PbEngine& e) {
    e.previousHrtf.reset();
    // The bare pointer is cleared before its owner, so it doesn't outlast the HRTF. The phonon
    // context goes after the objects created from it.
    e.hrtf.store(nullptr);
    e.hrtfOwned.reset();
    e.binauralBus.reset();
    e.phonon.reset();
    e.mix.clear();
    e.finished.reset();
    // The release is paired with a successful acquire, and clearing the flag keeps a second call
    // from releasing again.
    if (e.contextReady) {
        sv_audio_context_release();
        e.contextReady = false;
    }
}

// Undo of a failed start before the scene exists.
void releasePartialStart(PbEngine& e) {
    releaseSlotTable();
    releaseCore(e);
}

// Undo of a failed start once the scene exists.
void releaseStartWithScene(PbEngine& e) {
    // The reverse of the order in pb_init(): reflections, scene, slot table, then the core.
    reflectionsRelease();
    e.scene.reset();
    releasePartialStart(e);
}

// Takes over fresh, which must not be null, and moves the owners along by one. With A in use,
// installing B keeps A as the previous one; installing C then deletes A and keeps B. The volume
// goes back to 1 each time.
void installHrtf(PbEngine& e, std::unique_ptr<phonon::Hrtf> fresh, bool sofa) {
    e.hrtfSofa.store(sofa ? 1 : 0);
    e.hrtfVolume.store(1.0f);
    // The retired HRTF lives until the next replacement; the wait makes sure no block that began with
    // the one released here is still running, however quickly replacements follow.
    waitMixerQuiescent();
    e.previousHrtf = std::move(e.hrtfOwned);
    e.hrtfOwned = std::move(fresh);
    // Published last. Until this store, blocks go on with the old HRTF, which previousHrtf now
    // keeps alive.
    e.hrtf.store(e.hrtfOwned.get());
}

// The new HRTF is built before anything is changed, so a failure leaves the current one in use.
PbResult replaceHrtf(const char* path, const void* data, size_t size, bool sofa) {
    if (!isRunning())
        return PB_ERROR_NOT_INITIALIZED;
    PbEngine& e = engine();
    auto fresh = makeHrtf(e, path, data, size);
    if (!fresh)
        return PB_ERROR_PHONON_FAILED;
    installHrtf(e, std::move(fresh), sofa);
    return PB_OK;
}

} // namespace

// Rounds up to a power of two: 0 becomes 2048, 3000 becomes 4096 and 100000 is cut to 65536. The
// inner limit comes before bit_ceil, whose result is undefined when the next power of two doesn't
// fit the type.
uint32_t slotCountFor(uint32_t requested) {
    if (requested == 0)
        requested = 2048;
    // A handle carries a 16-bit index, so more than 65536 slots would alias.
    return std::min<uint32_t>(std::bit_ceil(std::min<uint32_t>(requested, 65536)), 65536);
}

PbEngine::PbEngine() = default;
PbEngine::~PbEngine() = default;

PbEngine& engine() {
    return *instance();
}
bool isRunning() {
    return instance()->running.load() != 0;
}

// Waits out the block in progress, so memory can be freed after it. The caller must first take
// away the pointer or flag through which a block would find that memory; otherwise the next block
// picks it up again.
void waitMixerQuiescent() {
    PbEngine& e = engine();
    // An odd count means that a block is running, an even one that none is. Any change ends the
    // wait: from 7, both 8 and 9 will do, as 9 is a block that began after the caller's stores.
    // The limit of 2000 sleeps of 250 microseconds comes to half a second or somewhat more.
    const uint64_t seen = e.mixerSeq.load();
    if ((seen & 1) == 0)
        return;
    // A device callback is running: wait until it has returned (bounded, so a wedged device cannot hang
    // a caller forever).
    for (int i = 0; i < 2000 && e.mixerSeq.load() == seen; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(250));
}

} // namespace purlbeam

using namespace purlbeam;

extern "C" {

// Builds the engine step by step and undoes the finished steps at a failure: releasePartialStart()
// before the scene exists, releaseStartWithScene() after. A null config gives 44100 Hz, 256 frames
// and 2048 slots, with the HRTF and the device made before the call returns. The running flag is
// set only once everything but a later device or HRTF is in place.
PbResult pb_init(const PbConfig* config) {
    return guarded([&]() -> PbResult {
        if (isRunning())
            return PB_ERROR_ALREADY_INITIALIZED;
        // A new object, so no field of an earlier run carries over.
        instance() = std::make_unique<PbEngine>();
        PbEngine& e = engine();
        e.sampleRate = config && config->sampleRate ? config->sampleRate : 44100;
        e.frameSize = config && config->frameSize ? config->frameSize : 256;
        // Falls back to frameSize, so it has to come after it.
        e.devicePeriodFrames =
            config && config->devicePeriodFrames ? config->devicePeriodFrames : e.frameSize;
        e.deviceBufferMs = config ? config->deviceBufferMs : 0;
        e.deviceQueueMs = config ? config->deviceQueueMs : 0;
        e.slotCount = slotCountFor(config ? config->maxSources : 0);
        e.hrtfOutputGain = 1.0f;
        e.deviceListener = config ? config->deviceListener : nullptr;
        e.deviceListenerUser = config ? config->deviceListenerUser : nullptr;

        // Two interleaved channels: 256 frames need 512 floats.
        e.mix.assign(size_t(e.frameSize) * 2, 0.0f);
        e.finished.reset(new (std::nothrow) std::atomic<int64_t>[e.slotCount]);
        if (e.finished)
            for (uint32_t i = 0; i < e.slotCount; ++i)
                e.finished[i].store(0);
        e.buffers.reset(new PbBuffer[kBufferCount]);

        // A failure here doesn't end the start by itself. The flag remembers it, and
        // pb_list_outputs() and pb_select_output() refuse to work without the context.
        e.contextReady = sv_audio_context_acquire() == SV_AUDIO_OK;
        e.phonon = phonon::Context::create();
        if (!e.phonon) {
            releasePartialStart(e);
            return PB_ERROR_PHONON_FAILED;
        }
        e.audio = {e.sampleRate, e.frameSize};
        e.binauralBus = phonon::BinauralBus::create(*e.phonon, e.audio);
        if (!e.binauralBus) {
            releasePartialStart(e);
            return PB_ERROR_PHONON_FAILED;
        }
        // Building an HRTF takes a good part of a second; a caller that cannot wait builds it apart.
        if (!config || !config->hrtfLater) {
            // With hrtfLater this block is left out, and the HRTF comes through pb_hrtf_set_use()
            // or one of the pb_load_hrtf calls.
            const char* path = config ? config->hrtfPath : nullptr;
            e.hrtfSofa.store(path && *path ? 1 : 0);
            e.hrtfOwned = makeHrtf(e, path, nullptr, 0);
            if (!e.hrtfOwned) {
                releasePartialStart(e);
                return PB_ERROR_PHONON_FAILED;
            }
            // Stored without installHrtf() and its wait, since no device has been opened yet and
            // no block can be running.
            e.hrtf.store(e.hrtfOwned.get());
        }
        if (PbResult r = createSlotTable(); r != PB_OK) {
            releasePartialStart(e);
            return r;
        }
        e.scene = std::make_unique<PbSceneState>();
        if (PbResult r = reflectionsInit(); r != PB_OK) {
            releaseStartWithScene(e);
            return r;
        }
        if (config && config->deviceLater) {
            // Set before the owner starts, because its thread may reach the listener before
            // pb_init() returns, and engine calls made from there would be refused. PB_OK says
            // nothing about the device here; its fate comes as news.
            e.running.store(1);
            openDeviceLater(e);
            return PB_OK;
        }
        // Opened last, as its callback starts mixing from what was built above.
        if (openDevice(e, nullptr) != PB_OK) {
            releaseStartWithScene(e);
            return PB_ERROR_DEVICE_FAILED;
        }
        e.running.store(1);
        return PB_OK;
    });
}

// The device goes first, so that no callback mixes while the rest is taken down. The slot table
// goes before the buffers its sources refer to, and the HRTF and contexts go last, in
// releaseCore().
PbResult pb_shutdown(void) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        closeDevice(e);
        pb_simulator_stop();
        entityShutdown();
        releaseSlotTable();
        unloadAllBuffers();
        reflectionsRelease();
        sceneShutdown();
        releaseCore(e);
        e.debugSink = nullptr;
        e.tap.store(nullptr);
        e.tapUser.store(nullptr);
        // Cleared at the very end: the steps above, pb_simulator_stop() among them, still find an
        // engine that counts as running.
        e.running.store(0);
        return PB_OK;
    });
}

int pb_is_initialized(void) {
    return isRunning() ? 1 : 0;
}

PbResult pb_check_initialized(void) {
    return isRunning() ? PB_OK : PB_ERROR_NOT_INITIALIZED;
}

uint32_t pb_sample_rate(void) {
    return isRunning() ? engine().sampleRate : 0;
}

uint64_t pb_clip_count(void) {
    return isRunning() ? engine().clipCount.load() : 0;
}

// Lists the outputs with the index that pb_select_output() takes. On success count is the number
// of entries written, not of devices present: with 5 outputs and a max of 3 it is 3. It is set to
// 0 first, so a refused call leaves 0 there. A null array is accepted only with a max of 0.
PbResult pb_list_outputs(PbOutputInfo* out, uint32_t max, int32_t* count) {
    return guarded([&]() -> PbResult {
        if (count)
            *count = 0;
        if (!isRunning() || !engine().contextReady)
            return PB_ERROR_NOT_INITIALIZED;
        if (max > 0 && !out)
            return PB_ERROR_INVALID_ARGS;
        // max sizes the caller's array, not ours: the list is read up to what a system can have, and
        // then at most max of it is copied out.
        std::vector<SvAudioDeviceInfo> list(kMaxOutputs);
        uint32_t n = 0;
        if (sv_audio_list_devices(SV_AUDIO_PLAYBACK, list.data(), kMaxOutputs, &n) != SV_AUDIO_OK)
            return PB_ERROR_DEVICE_FAILED;
        n = std::min(n, max);
        for (uint32_t i = 0; i < n; ++i) {
            out[i].index = int32_t(i);
            std::memcpy(out[i].name, list[i].name, sizeof out[i].name);
            // Ends the text even when the copied bytes fill the whole field.
            out[i].name[255] = '\0';
            out[i].isDefault = list[i].isDefault;
        }
        if (count)
            *count = int32_t(n);
        return PB_OK;
    });
}

// The index is turned into a name against a list read now; from there on only the name counts.
PbResult pb_select_output(int32_t index) {
    return guarded([&]() -> PbResult {
        if (!isRunning() || !engine().contextReady)
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        std::vector<SvAudioDeviceInfo> list(kMaxOutputs);
        uint32_t n = 0;
        if (sv_audio_list_devices(SV_AUDIO_PLAYBACK, list.data(), uint32_t(list.size()), &n) != SV_AUDIO_OK)
            return PB_ERROR_DEVICE_FAILED;
        if (index < 0 || uint32_t(index) >= n)
            return PB_ERROR_INVALID_ARGS;
        // With an owner the choice is noted and a reopening asked for. PB_OK doesn't mean that the
        // device has opened; the listener is told how it went.
        if (e.deviceOwner) {
            {
                std::lock_guard lock(e.deviceLink->nameLock);
                e.deviceLink->name = list[size_t(index)].name;
            }
            e.deviceOwner->reopen();
            return PB_OK;
        }
        // The old device is closed before the new one is opened. If that fails, the engine keeps
        // running without a device and the error is returned.
        closeDevice(e);
        return openDevice(e, list[size_t(index)].name);
    });
}

// Works only for an engine started with deviceLater; others get PB_ERROR_NOT_INITIALIZED. The name
// isn't checked here but looked up on the device's thread, where one that isn't listed gives the
// system default, as null or an empty name does.
PbResult pb_select_output_name(const char* name) {
    return guarded([&]() -> PbResult {
        if (!isRunning() || !engine().deviceOwner)
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        {
            std::lock_guard lock(e.deviceLink->nameLock);
            e.deviceLink->name = name ? name : "";
        }
        e.deviceOwner->reopen();
        return PB_OK;
    });
}

PbResult pb_device_stats(PbDeviceStats* stats) {
    return guarded([&]() -> PbResult {
        if (!stats)
            return PB_ERROR_INVALID_ARGS;
        // Zeroed before the checks that follow, so a caller refused for want of a device reads
        // zeros and not old values.
        std::memset(stats, 0, sizeof *stats);
        if (!isRunning() || !engine().deviceOpen.load())
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        SvAudioDeviceFormat fmt{};
        // True when no format can be had, from the owner or from the engine's own device.
        if (e.deviceOwner ? !e.deviceOwner->format(fmt)
                          : !e.device || sv_audio_device_format(e.device, &fmt) != SV_AUDIO_OK)
            return PB_ERROR_NOT_INITIALIZED;
        stats->sampleRate = fmt.sampleRate;
        stats->periodFrames = fmt.periodFrames;
        stats->periods = fmt.periods;
        stats->callbacks = e.callbacks.load();
        // Reading resets it, so each call reports the largest request since the call before.
        stats->maxRequest = e.maxRequest.exchange(0);
        stats->framesMixed = e.mixedFrames.load() - e.deviceStartFrames;
        // Takes the bare tick count that startEpoch() stores and turns it back into a time point.
        // The steady clock isn't moved by changes to the system time.
        const auto secondsSince = [](std::chrono::steady_clock::rep at) {
            const std::chrono::steady_clock::time_point from{std::chrono::steady_clock::duration(at)};
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        };
        stats->seconds = secondsSince(e.deviceStart.load());
        // The clock values stay 0 until the clock has been started after an opening; while
        // clockFromNextCallback is set, the start on record belongs to an earlier device.
        if (const auto clockStart = e.clockStart.load(); clockStart != 0 && !e.clockFromNextCallback.load()) {
            stats->clockFrames = e.mixedFrames.load() - e.clockStartFrames;
            stats->clockSeconds = secondsSince(clockStart);
        }
        std::memcpy(stats->backend, fmt.backend, sizeof stats->backend);
        stats->backend[15] = '\0';
        const auto queue = [stats](SvAudioDevice* d) {
            sv_audio_device_queue(d, &stats->queueFrames, &stats->queueRaises);
        };
        // The owner's device is reached only through withDevice(), because the owner may replace
        // it on its own thread.
        if (e.deviceOwner)
            e.deviceOwner->withDevice(queue);
        else
            queue(e.device);
        return PB_OK;
    });
}

// Changes the tap in an order that never pairs one tap with the other's user pointer: tap off,
// wait, new pointer, new tap. A null tap leaves it off.
PbResult pb_set_output_tap(PbOutputTap tap, void* user) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        e.tap.store(nullptr);
        // A callback that loaded the old tap just before may still be calling it with the old pointer.
        waitMixerQuiescent();
        e.tapUser.store(user);
        e.tap.store(tap);
        return PB_OK;
    });
}

PbResult pb_set_debug_log(void* sink) {
    engine().debugSink = sink;
    return PB_OK;
}

PbResult pb_load_hrtf_file(const char* path) {
    // A null or empty path goes back to the default HRTF.
    return guarded([&]() -> PbResult { return replaceHrtf(path, nullptr, 0, path && *path); });
}

PbResult pb_load_hrtf_memory(const void* data, int32_t size) {
    return guarded([&]() -> PbResult {
        // Null data or a size of 0 or less selects the default HRTF. The sign is tested before the
        // cast, which would turn -1 into an enormous size.
        const bool sofa = data && size > 0;
        return replaceHrtf(nullptr, sofa ? data : nullptr, sofa ? size_t(size) : 0, sofa);
    });
}

// Does the slow part of an HRTF change without touching the engine, so it can run on another
// thread or before pb_init(). On success the caller owns the set and must give it to
// pb_hrtf_set_use() or pb_hrtf_set_free().
PbResult pb_hrtf_set_build(const char* path, uint32_t sampleRate, PbHrtfSet** set) {
    return guarded([&]() -> PbResult {
        if (!set)
            return PB_ERROR_INVALID_ARGS;
        *set = nullptr;
        if (sampleRate == 0)
            return PB_ERROR_INVALID_ARGS;
        // A context of its own: the engine's may not exist, or may be going away meanwhile.
        const auto ctx = phonon::Context::create();
        if (!ctx)
            return PB_ERROR_PHONON_FAILED;
        const phonon::AudioSettings settings{sampleRate, 256};
        const bool sofa = path && *path;
        auto hrtf =
            sofa ? phonon::Hrtf::fromFile(*ctx, settings, path) : phonon::Hrtf::createDefault(*ctx, settings);
        if (!hrtf)
            return PB_ERROR_PHONON_FAILED;
        *set = new PbHrtfSet{std::move(hrtf), sampleRate, sofa};
        return PB_OK;
    });
}

// On PB_OK the set has been taken over and deleted, and the caller's pointer must not be used
// again. On an error the set is untouched and still the caller's to free.
PbResult pb_hrtf_set_use(PbHrtfSet* set) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        if (!set || !set->hrtf || set->sampleRate != e.sampleRate)
            return PB_ERROR_INVALID_ARGS;
        installHrtf(e, std::move(set->hrtf), set->sofa);
        delete set;
        return PB_OK;
    });
}

// For a set that pb_hrtf_set_use() hasn't taken; null is ignored.
void pb_hrtf_set_free(PbHrtfSet* set) {
    delete set;
}

// The names stand in the order of the code values, so a new code needs its name at the matching
// place and a higher limit below.
const char* pb_result_name(int32_t code) {
    static const char* const names[] = {"PB_OK",
                                        "PB_ERROR_INVALID_ARGS",
                                        "PB_ERROR_NOT_INITIALIZED",
                                        "PB_ERROR_ALREADY_INITIALIZED",
                                        "PB_ERROR_OUT_OF_MEMORY",
                                        "PB_ERROR_DEVICE_FAILED",
                                        "PB_ERROR_PHONON_FAILED",
                                        "PB_ERROR_BUFFER_NOT_FOUND",
                                        "PB_ERROR_NO_FREE_SOURCE",
                                        "PB_ERROR_INVALID_SOURCE",
                                        "PB_ERROR_DECODE_FAILED"};
    // As an unsigned number a negative code becomes very large, so one comparison catches both
    // ends: -1 turns into 4294967295 and gives PB_ERROR_UNKNOWN.
    const uint32_t u = uint32_t(code);
    return u <= 10 ? names[u] : "PB_ERROR_UNKNOWN";
}

// Puts the generation above a 16-bit index: index 5 and generation 3 give 3 * 65536 + 5 = 196613.
// Higher bits of the index are cut off, which is why slotCountFor() stops at 65536.
PbHandle pb_make_handle(uint32_t index, uint32_t generation) {
    return PbHandle((uint64_t(generation) << 16) | uint64_t(index & 0xffffu));
}

// The low 16 bits: 196613 gives 5.
uint32_t pb_handle_index(PbHandle handle) {
    return uint32_t(uint64_t(handle) & 0xffffu);
}

// The 32 bits above the index: 196613 gives 3.
uint32_t pb_handle_generation(PbHandle handle) {
    return uint32_t((uint64_t(handle) >> 16) & 0xffffffffu);
}

// Zero and negative times return at once.
void pb_sleep_ms(int32_t ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // extern "C"
