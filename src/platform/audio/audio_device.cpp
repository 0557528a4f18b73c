// The device layer's two backends. SDL's own thread runs the data callback for real devices; the
// manual backend runs it on the thread that pulls, so tests decide exactly when and how much is mixed.
#include "platform/audio/audio_device.h"

#include "platform/audio/pulse_stream.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Lists, opens, runs and closes playback and capture devices behind a C interface, handing each
// device's data callback 32-bit float frames. The process-wide choice is Sdl or Manual; Pulse is
// only ever set on a single device, when an open under Sdl reaches a PulseAudio server first. An
// opened device stays in g_open until it is closed, which is how loss events and the manual calls
// find it. The expected order is open, start, any pauses, stop, close, and close does the stop
// itself. g_lock covers the shared lists and counts, while each device's own atomics and manualRun
// cover its running state.
enum class Backend { Sdl, Manual, Pulse };

std::mutex g_lock; // guards the backend choice, the context count, the device lists
Backend g_backend = Backend::Sdl;
bool g_backendChosen = false;
int g_contextRefs = 0;
int g_sdlContextRefs = 0; // of those, the ones that started SDL
// The first name of each list is the one reported as the default.
std::vector<std::string> g_manualPlayback = {"Manual output", "Manual output 2"};
std::vector<std::string> g_manualCapture = {"Manual input"};
// How many of the coming manual opens are still to fail; each failing open takes one off.
uint32_t g_failOpens = 0;
bool g_holdOpens = false; // manual opens wait while set, as a sound server that stalls makes them
uint32_t g_heldOpens = 0; // opens waiting now
std::condition_variable g_opensReleased;
// In order of opening, so the searches that want the newest device walk it from the back.
std::vector<SvAudioDevice*> g_open;
bool g_manualServerDown = false;
// A PulseAudio server answered an open of this process: the desktop's sound goes through one, so a
// server that stops answering is waited for, never gone around through SDL.
std::atomic<bool> g_pulseAnswered{false};
// How long an open waits for a PulseAudio server in all.
constexpr auto kPulseOpenLimit = std::chrono::milliseconds(3000);
constexpr auto kPulseListLimit = std::chrono::milliseconds(2000);

// Call with g_lock held. The environment is read at most once, and not at all if
// sv_audio_set_backend came first; a value other than "manual" leaves SDL in place.
Backend backendLocked() {
    if (!g_backendChosen) {
        const char* env = std::getenv("SONVELA_AUDIO_BACKEND");
        if (env && std::strcmp(env, "manual") == 0)
            g_backend = Backend::Manual;
        g_backendChosen = true;
    }
    return g_backend;
}

// Copies a name into a fixed buffer and cuts it to fit. cap counts the terminator and must be at
// least 1, since cap - 1 would wrap at 0. With cap 8 and a name of 10 bytes, 7 are copied and
// dst[7] ends the string. A null src gives an empty string.
void copyName(char* dst, size_t cap, const char* src) {
    size_t n = src ? std::min(std::strlen(src), cap - 1) : 0;
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// SDL counts these starts, so each success needs exactly one sdlRelease and a failure needs none.
// Contexts, listings and open SDL devices each hold their own.
bool sdlAcquire() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0)
        return false;
    return true;
}

void sdlRelease() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
}

} // namespace

// The handle a caller holds: made by sv_audio_device_open, deleted by sv_audio_device_close. Its
// backend is settled during the open, so a later change of the global choice does not touch it.
struct SvAudioDevice {
    Backend backend = Backend::Sdl;
    SvAudioDeviceConfig config{};
    std::string name;
    // What the device really runs with; the period may differ from the one in config.
    SvAudioDeviceFormat format{};
    SDL_AudioDeviceID sdlId = 0;
    std::unique_ptr<sonvela::audio::PulseStream> pulse;
    std::atomic<bool> started{false};
    std::atomic<bool> paused{false};
    // Set by whichever loss report comes first, so that lostCallback is called once at most from
    // here.
    std::atomic<bool> lostSignalled{false};
    // Set only on manual devices, by sv_audio_manual_set_server_down; a Pulse device asks its
    // stream instead.
    std::atomic<bool> lostWithServer{false};
    std::mutex manualRun; // held by a manual pull while its callback runs; stop waits on it
};

namespace {

// SDL counts in bytes and the data callback in frames: with 2 channels a frame is 8 bytes, so a
// len of 4096 is 512 frames. SDL opens a device paused, so format is filled in before the first
// call divides by its channels.
void sdlCallback(void* user, Uint8* stream, int len) {
    auto* dev = static_cast<SvAudioDevice*>(user);
    const uint32_t frameBytes = dev->format.channels * sizeof(float);
    const uint32_t frames = static_cast<uint32_t>(len) / frameBytes;
    if (dev->config.kind == SV_AUDIO_PLAYBACK) {
        // SDL 2 does not clear the buffer, so whatever the callback leaves unwritten would
        // otherwise be played as noise.
        std::memset(stream, 0, static_cast<size_t>(len));
        dev->config.dataCallback(dev->config.user, reinterpret_cast<float*>(stream), nullptr, frames);
    } else {
        dev->config.dataCallback(dev->config.user, nullptr, reinterpret_cast<const float*>(stream), frames);
    }
}

// SDL calls this on whichever thread posts the event. A removal is matched by device id and by
// direction, and removals that match no open SDL device are ignored.
int sdlEventWatch(void*, SDL_Event* event) {
    if (event->type != SDL_AUDIODEVICEREMOVED)
        return 0;
    SvAudioDevice* hit = nullptr;
    {
        std::lock_guard lock(g_lock);
        for (auto* dev : g_open)
            if (dev->backend == Backend::Sdl && dev->sdlId == event->adevice.which &&
                (event->adevice.iscapture != 0) == (dev->config.kind == SV_AUDIO_CAPTURE))
                hit = dev;
    }
    // The owner is called after g_lock is given up, because the lock is not recursive and a call
    // such as close takes it again. The callback is tested before the exchange, so a device
    // without one is not marked.
    if (hit && hit->config.lostCallback && !hit->lostSignalled.exchange(true))
        hit->config.lostCallback(hit->config.user);
    return 0;
}

} // namespace

extern "C" {

// Sets the backend for later opens; open devices keep theirs. An unknown name leaves the choice as
// it was. "pulse" is not accepted, as Pulse is reached through "sdl" when PulseStream::wanted()
// says so.
SvAudioResult sv_audio_set_backend(const char* name) {
    if (!name)
        return SV_AUDIO_ERROR_INVALID_ARGS;
    std::lock_guard lock(g_lock);
    if (std::strcmp(name, "sdl") == 0)
        g_backend = Backend::Sdl;
    else if (std::strcmp(name, "manual") == 0)
        g_backend = Backend::Manual;
    else
        return SV_AUDIO_ERROR_INVALID_ARGS;
    g_backendChosen = true;
    return SV_AUDIO_OK;
}

// Answers "sdl" even where devices open through Pulse; the backend text in a device's format tells
// them apart.
const char* sv_audio_backend_name(void) {
    std::lock_guard lock(g_lock);
    return backendLocked() == Backend::Manual ? "manual" : "sdl";
}

SvAudioResult sv_audio_context_acquire(void) {
    std::lock_guard lock(g_lock);
    // Devices on a PulseAudio server need nothing of SDL, whose start would wait on that server
    // without a limit: SDL starts only where its own devices are to be used (and where an open or a
    // listing falls back to it, which starts it for itself).
    if (backendLocked() == Backend::Sdl && !sonvela::audio::PulseStream::wanted()) {
        // A failure returns before either count goes up, so the caller owes no release for it.
        if (!sdlAcquire())
            return SV_AUDIO_ERROR_NO_BACKEND;
        // One watch serves all contexts. It is added with the first SDL reference and removed with
        // the last, so one removal is not handled several times.
        if (g_sdlContextRefs == 0)
            SDL_AddEventWatch(sdlEventWatch, nullptr);
        ++g_sdlContextRefs;
    }
    ++g_contextRefs;
    return SV_AUDIO_OK;
}

// Works out whether the leaving reference is one that started SDL, as callers pass nothing to
// tell. With 2 contexts of which 1 started SDL, while Pulse is wanted, the first release finds 1
// >= 2 false and leaves SDL running; the second finds 1 >= 1 and lets it go. Releases beyond the
// last acquire do nothing.
void sv_audio_context_release(void) {
    std::lock_guard lock(g_lock);
    if (g_contextRefs <= 0)
        return;
    // A reference that started SDL lets it go, the last one first.
    const bool heldSdl =
        g_sdlContextRefs >= g_contextRefs || (g_sdlContextRefs > 0 && !sonvela::audio::PulseStream::wanted());
    --g_contextRefs;
    if (heldSdl) {
        --g_sdlContextRefs;
        if (g_sdlContextRefs == 0)
            SDL_DelEventWatch(sdlEventWatch, nullptr);
        sdlRelease();
    }
}

// count receives the entries written, not the devices present: 3 devices with max 2 give 2, and
// max 0 gives 0. out may be null only when max is 0. No context is needed, since the SDL path
// starts SDL for itself.
SvAudioResult sv_audio_list_devices(SvAudioKind kind, SvAudioDeviceInfo* out, uint32_t max, uint32_t* count) {
    if (!count || (max > 0 && !out))
        return SV_AUDIO_ERROR_INVALID_ARGS;
    *count = 0;
    std::unique_lock lock(g_lock);
    if (backendLocked() == Backend::Manual) {
        const auto& names = kind == SV_AUDIO_PLAYBACK ? g_manualPlayback : g_manualCapture;
        uint32_t n = std::min<uint32_t>(max, static_cast<uint32_t>(names.size()));
        for (uint32_t i = 0; i < n; ++i) {
            copyName(out[i].name, sizeof out[i].name, names[i].c_str());
            out[i].isDefault = i == 0;
        }
        *count = n;
        return SV_AUDIO_OK;
    }
    if (sonvela::audio::PulseStream::wanted()) {
        // Straight from the server, waiting for it at most a while: SDL's listing waits on a
        // server that doesn't answer without a limit.
        lock.unlock();
        using Failure = sonvela::audio::PulseStream::Failure;
        Failure why = Failure::None;
        std::vector<sonvela::audio::PulseStream::Listed> listed;
        if (sonvela::audio::PulseStream::list(kind, kPulseListLimit, listed, &why)) {
            // Never cleared again: from here on, neither a listing nor an open falls back to SDL
            // when the server is silent or gone.
            g_pulseAnswered = true;
            const uint32_t n = std::min<uint32_t>(max, static_cast<uint32_t>(listed.size()));
            for (uint32_t i = 0; i < n; ++i) {
                copyName(out[i].name, sizeof out[i].name, listed[i].description.c_str());
                out[i].isDefault = listed[i].isDefault;
            }
            *count = n;
            return SV_AUDIO_OK;
        }
        // As an open: SDL only where no server has ever answered.
        if (why != Failure::NoServer || g_pulseAnswered.load())
            return why == Failure::TimedOut ? SV_AUDIO_ERROR_TIMED_OUT : SV_AUDIO_ERROR_NO_BACKEND;
        lock.lock();
    }
    // A reference for this listing alone, given back below once the names are copied, since SDL
    // owns those strings.
    if (!sdlAcquire())
        return SV_AUDIO_ERROR_NO_BACKEND;
    const int capture = kind == SV_AUDIO_CAPTURE;
    int total = SDL_GetNumAudioDevices(capture);
    std::string defaultName;
    char* defName = nullptr;
    SDL_AudioSpec spec;
    // If SDL cannot tell the default, defaultName stays empty and no entry is marked.
    if (SDL_GetDefaultAudioInfo(&defName, &spec, capture) == 0 && defName) {
        defaultName = defName;
        SDL_free(defName);
    }
    uint32_t n = 0;
    // i walks SDL's indices and n the entries written, so a device without a name leaves no gap in
    // out.
    for (int i = 0; i < total && n < max; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, capture);
        if (!name)
            continue;
        copyName(out[n].name, sizeof out[n].name, name);
        out[n].isDefault = !defaultName.empty() && defaultName == name;
        ++n;
    }
    sdlRelease();
    *count = n;
    return total < 0 ? SV_AUDIO_ERROR_DEVICE_FAILED : SV_AUDIO_OK;
}

// 480 frames at 48000 Hz is a period of 10 ms. The callbacks are left null, and dataCallback must
// be set before an open accepts the config.
SvAudioDeviceConfig sv_audio_device_config_init(SvAudioKind kind) {
    SvAudioDeviceConfig c{};
    c.kind = kind;
    c.sampleRate = 48000;
    c.channels = 2;
    c.periodFrames = 480;
    return c;
}

// Tries the manual backend if chosen, else Pulse if wanted, else SDL. *out is set to null first
// and filled only on success, so a failed open leaves nothing to close. Zero for rate, channels or
// period takes the same values as sv_audio_device_config_init.
SvAudioResult sv_audio_device_open(const SvAudioDeviceConfig* config, SvAudioDevice** out) {
    if (out)
        *out = nullptr;
    if (!config || !out || !config->dataCallback)
        return SV_AUDIO_ERROR_INVALID_ARGS;
    auto* dev = new (std::nothrow) SvAudioDevice;
    if (!dev)
        return SV_AUDIO_ERROR_OUT_OF_MEMORY;
    dev->config = *config;
    if (!dev->config.sampleRate)
        dev->config.sampleRate = 48000;
    if (!dev->config.channels)
        dev->config.channels = 2;
    if (!dev->config.periodFrames)
        dev->config.periodFrames = 480;
    dev->name = config->deviceName ? config->deviceName : "";
    // The name was copied just above; the caller's pointer need not outlive this call, so it is
    // not kept.
    dev->config.deviceName = nullptr;

    std::unique_lock lock(g_lock);
    dev->backend = backendLocked();
    if (dev->backend == Backend::Manual) {
        if (g_holdOpens) {
            ++g_heldOpens;
            // The wait gives up g_lock while it sleeps, so sv_audio_manual_hold_opens can take it
            // to end the hold.
            g_opensReleased.wait(lock, [] { return !g_holdOpens; });
            --g_heldOpens;
        }
        // Looked at after the hold, so a server that went down meanwhile fails this open too. It
        // returns before g_failOpens is touched and so uses up none of those failures.
        if (g_manualServerDown) {
            delete dev;
            return SV_AUDIO_ERROR_NO_BACKEND;
        }
        if (g_failOpens > 0) {
            --g_failOpens;
            delete dev;
            return SV_AUDIO_ERROR_DEVICE_FAILED;
        }
        dev->format = {dev->config.sampleRate, dev->config.channels, dev->config.periodFrames, 1, "manual"};
        g_open.push_back(dev);
        *out = dev;
        return SV_AUDIO_OK;
    }
    // The Pulse open may wait for seconds; with g_lock held, every other listing, open and close
    // would wait along with it.
    lock.unlock();
    if (sonvela::audio::PulseStream::wanted()) {
        using Failure = sonvela::audio::PulseStream::Failure;
        Failure why = Failure::None;
        dev->pulse = sonvela::audio::PulseStream::open(dev->config, dev->name.c_str(), kPulseOpenLimit, &why);
        if (dev->pulse) {
            g_pulseAnswered = true;
            dev->backend = Backend::Pulse;
            dev->format = {dev->config.sampleRate, dev->config.channels, dev->pulse->periodFrames(),
                           dev->pulse->periods(), "pulse"};
            lock.lock();
            g_open.push_back(dev);
            *out = dev;
            return SV_AUDIO_OK;
        }
        // Only where no server has ever answered does SDL get its turn (its own drivers, ALSA say):
        // SDL's driver for the server waits on it without a limit.
        const bool past = why == Failure::NoServer && !g_pulseAnswered.load();
        if (!past) {
            delete dev;
            switch (why) {
            case Failure::TimedOut:
                return SV_AUDIO_ERROR_TIMED_OUT;
            case Failure::NoServer:
                return SV_AUDIO_ERROR_NO_BACKEND;
            default:
                return SV_AUDIO_ERROR_DEVICE_FAILED;
            }
        }
    }
    lock.lock();
    // This SDL reference belongs to the device: a failed open gives it back below, otherwise
    // sv_audio_device_close does.
    if (!sdlAcquire()) {
        delete dev;
        return SV_AUDIO_ERROR_NO_BACKEND;
    }
    lock.unlock();
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(dev->config.sampleRate);
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(dev->config.channels);
    // SDL 2.26 corrupts its heap when a driver replaces a period that is not a power of two (seen with the
    // dummy driver), so the period asked for is rounded up to one; callers take any frame count anyway.
    uint32_t period = 1;
    // A period of 480 becomes 512. The cap of 32768 is the largest power of two that fits the
    // 16-bit samples field; 65536 would turn into 0.
    while (period < dev->config.periodFrames && period < 32768)
        period <<= 1;
    want.samples = static_cast<Uint16>(period);
    want.callback = sdlCallback;
    want.userdata = dev;
    const bool capture = config->kind == SV_AUDIO_CAPTURE;
    // Only the sample count may come back changed; SDL converts rate, channels and float format
    // itself, so sdlCallback can count on them. A null name asks for SDL's default device.
    dev->sdlId = SDL_OpenAudioDevice(dev->name.empty() ? nullptr : dev->name.c_str(), capture, &want, &have,
                                     SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (dev->sdlId == 0) {
        sdlRelease();
        delete dev;
        return SV_AUDIO_ERROR_DEVICE_FAILED;
    }
    dev->format.sampleRate = static_cast<uint32_t>(have.freq);
    dev->format.channels = have.channels;
    dev->format.periodFrames = have.samples;
    dev->format.periods = 2;
    std::string backend =
        std::string("sdl:") + (SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "");
    copyName(dev->format.backend, sizeof dev->format.backend, backend.c_str());
    lock.lock();
    // Listed only once its format is complete, as others can find the device from here on.
    g_open.push_back(dev);
    *out = dev;
    return SV_AUDIO_OK;
}

// Starting also ends a pause left from before.
SvAudioResult sv_audio_device_start(SvAudioDevice* device) {
    if (!device)
        return SV_AUDIO_ERROR_INVALID_ARGS;
    device->started.store(true);
    device->paused.store(false);
    if (device->backend == Backend::Pulse)
        return device->pulse->start() ? SV_AUDIO_OK : SV_AUDIO_ERROR_DEVICE_FAILED;
    if (device->backend == Backend::Sdl)
        SDL_PauseAudioDevice(device->sdlId, 0);
    return SV_AUDIO_OK;
}

// Once this returns, the data callback is no longer running. It must not be called from a manual
// device's data callback: that thread already holds manualRun and would wait for itself.
SvAudioResult sv_audio_device_stop(SvAudioDevice* device) {
    if (!device)
        return SV_AUDIO_ERROR_INVALID_ARGS;
    // Cleared before the wait below, so a pull that gets manualRun afterwards sees the device
    // stopped and refuses.
    device->started.store(false);
    device->paused.store(false);
    if (device->backend == Backend::Pulse) {
        device->pulse->stop();
    } else if (device->backend == Backend::Sdl) {
        // Pausing under the device lock waits for a callback in progress to return.
        SDL_LockAudioDevice(device->sdlId);
        SDL_PauseAudioDevice(device->sdlId, 1);
        SDL_UnlockAudioDevice(device->sdlId);
    } else {
        // Nothing is done under the lock; taking it is the wait for a pull or push in progress.
        std::lock_guard wait(device->manualRun);
    }
    return SV_AUDIO_OK;
}

// Only a started device can be paused. On a manual device this does not wait for a callback in
// progress, as stop does.
SvAudioResult sv_audio_device_pause(SvAudioDevice* device, int paused) {
    if (!device)
        return SV_AUDIO_ERROR_INVALID_ARGS;
    if (!device->started.load())
        return SV_AUDIO_ERROR_DEVICE_FAILED;
    const bool wanted = paused != 0;
    // Asking for the state the device is already in ends here, without a call to the backend.
    if (device->paused.exchange(wanted) == wanted)
        return SV_AUDIO_OK;
    if (device->backend == Backend::Pulse)
        device->pulse->setCorked(wanted);
    else if (device->backend == Backend::Sdl)
        SDL_PauseAudioDevice(device->sdlId, wanted ? 1 : 0);
    return SV_AUDIO_OK;
}

int sv_audio_device_paused(const SvAudioDevice* device) {
    return device && device->paused.load() ? 1 : 0;
}

// An SDL device answers 0 even after it was lost, since nothing sets lostWithServer for it.
int sv_audio_device_lost_with_server(const SvAudioDevice* device) {
    if (!device)
        return 0;
    if (device->backend == Backend::Pulse)
        return device->pulse->serverLost() ? 1 : 0;
    return device->lostWithServer.load() ? 1 : 0;
}

// Either pointer may be null. Both values are 0 for a device that is not on Pulse.
void sv_audio_device_queue(const SvAudioDevice* device, uint32_t* frames, uint32_t* raises) {
    uint32_t f = 0, r = 0;
    if (device && device->backend == Backend::Pulse)
        device->pulse->queue(f, r);
    if (frames)
        *frames = f;
    if (raises)
        *raises = r;
}

// The order matters: callbacks are stopped, then the device leaves g_open so no search finds it,
// then its backend is closed, and only then is the memory freed. The handle is invalid afterwards.
void sv_audio_device_close(SvAudioDevice* device) {
    if (!device)
        return;
    sv_audio_device_stop(device);
    {
        std::lock_guard lock(g_lock);
        // Taking g_lock here also waits for a sv_audio_manual_pull_last or push_last that is still
        // using the device.
        g_open.erase(std::remove(g_open.begin(), g_open.end(), device), g_open.end());
    }
    if (device->backend == Backend::Sdl) {
        // Closed before its SDL reference is given back, since the last reference shuts the audio
        // subsystem down. g_lock is not held, because SDL waits here for its audio thread to end.
        SDL_CloseAudioDevice(device->sdlId);
        std::lock_guard lock(g_lock);
        sdlRelease();
    }
    device->pulse.reset(); // its thread ends here
    delete device;
}

SvAudioResult sv_audio_device_format(const SvAudioDevice* device, SvAudioDeviceFormat* format) {
    if (!device || !format)
        return SV_AUDIO_ERROR_INVALID_ARGS;
    *format = device->format;
    return SV_AUDIO_OK;
}

// Replaces the list for one direction with copies of the names; a null entry becomes an empty
// name. It affects listings only: a manual open does not check its name against the list.
void sv_audio_manual_set_devices(SvAudioKind kind, const char* const* names, uint32_t count) {
    std::lock_guard lock(g_lock);
    auto& list = kind == SV_AUDIO_PLAYBACK ? g_manualPlayback : g_manualCapture;
    list.clear();
    for (uint32_t i = 0; i < count; ++i)
        list.emplace_back(names[i] ? names[i] : "");
}

// Replaces the number left rather than adding to it, so 0 cancels failures still to come.
void sv_audio_manual_fail_opens(uint32_t count) {
    std::lock_guard lock(g_lock);
    g_failOpens = count;
}

void sv_audio_manual_hold_opens(int hold) {
    {
        std::lock_guard lock(g_lock);
        g_holdOpens = hold != 0;
    }
    // Waiting opens test the flag again as they wake, so a notify sent while the hold is being set
    // lets none through.
    g_opensReleased.notify_all();
}

// Lets a test see that an open on another thread has reached the hold before it goes on.
uint32_t sv_audio_manual_held_opens(void) {
    std::lock_guard lock(g_lock);
    return g_heldOpens;
}

SvAudioDevice* sv_audio_manual_last_device(SvAudioKind kind) {
    std::lock_guard lock(g_lock);
    for (auto it = g_open.rbegin(); it != g_open.rend(); ++it)
        if ((*it)->backend == Backend::Manual && (*it)->config.kind == kind)
            return *it;
    return nullptr;
}

// The name asked for at the open, empty when the default was wanted.
const char* sv_audio_manual_device_name(const SvAudioDevice* device) {
    return device ? device->name.c_str() : "";
}

// Runs the data callback once for frames frames on the calling thread. out must hold frames times
// channels floats and is cleared before the state is checked, so a stopped or paused device leaves
// silence in it along with the error.
SvAudioResult sv_audio_manual_pull(SvAudioDevice* device, float* out, uint32_t frames) {
    if (!device || device->backend != Backend::Manual || device->config.kind != SV_AUDIO_PLAYBACK)
        return SV_AUDIO_ERROR_WRONG_BACKEND;
    if (!out && frames)
        return SV_AUDIO_ERROR_INVALID_ARGS;
    std::memset(out, 0, sizeof(float) * frames * device->format.channels);
    std::lock_guard run(device->manualRun);
    // Tested under manualRun: tested before it, a stop could return in between and the callback
    // would still run.
    if (!device->started.load() || device->paused.load())
        return SV_AUDIO_ERROR_DEVICE_FAILED;
    device->config.dataCallback(device->config.user, out, nullptr, frames);
    return SV_AUDIO_OK;
}

// Locks are taken in the order g_lock, then manualRun. The data callback runs here with g_lock
// held, so it must not call anything that takes it, such as an open or a listing.
SvAudioResult sv_audio_manual_pull_last(float* out, uint32_t frames) {
    if (!out && frames)
        return SV_AUDIO_ERROR_INVALID_ARGS;
    // The list's lock keeps the device from being erased, and so deleted, during the pull.
    std::lock_guard lock(g_lock);
    for (auto it = g_open.rbegin(); it != g_open.rend(); ++it)
        if ((*it)->backend == Backend::Manual && (*it)->config.kind == SV_AUDIO_PLAYBACK)
            return sv_audio_manual_pull(*it, out, frames);
    return SV_AUDIO_ERROR_DEVICE_FAILED;
}

// The same conditions under which a pull or push would run the callback.
int sv_audio_manual_running(const SvAudioDevice* device) {
    return device && device->backend == Backend::Manual && device->started.load() && !device->paused.load();
}

// The capture side of sv_audio_manual_pull: the callback reads straight from in, which must hold
// frames times the device's channels.
SvAudioResult sv_audio_manual_push(SvAudioDevice* device, const float* in, uint32_t frames) {
    if (!device || device->backend != Backend::Manual || device->config.kind != SV_AUDIO_CAPTURE)
        return SV_AUDIO_ERROR_WRONG_BACKEND;
    std::lock_guard run(device->manualRun);
    if (!device->started.load() || device->paused.load())
        return SV_AUDIO_ERROR_DEVICE_FAILED;
    device->config.dataCallback(device->config.user, nullptr, in, frames);
    return SV_AUDIO_OK;
}

SvAudioResult sv_audio_manual_push_last(const float* in, uint32_t frames) {
    // The list's lock keeps the device from being erased, and so deleted, during the push.
    std::lock_guard lock(g_lock);
    for (auto it = g_open.rbegin(); it != g_open.rend(); ++it)
        if ((*it)->backend == Backend::Manual && (*it)->config.kind == SV_AUDIO_CAPTURE)
            return sv_audio_manual_push(*it, in, frames);
    return SV_AUDIO_ERROR_DEVICE_FAILED;
}

// Returns 1 if a manual device of this kind is open, the newest one counting. format may be null
// to ask only that.
int sv_audio_manual_last_format(SvAudioKind kind, SvAudioDeviceFormat* format) {
    std::lock_guard lock(g_lock);
    for (auto it = g_open.rbegin(); it != g_open.rend(); ++it)
        if ((*it)->backend == Backend::Manual && (*it)->config.kind == kind) {
            if (format)
                *format = (*it)->format;
            return 1;
        }
    return 0;
}

// Stands for the loss of one device while its server lives on, so lostWithServer stays false. A
// second signal does nothing.
void sv_audio_manual_signal_lost(SvAudioDevice* device) {
    if (device && device->config.lostCallback && !device->lostSignalled.exchange(true))
        device->config.lostCallback(device->config.user);
}

// While down, manual opens fail as well. Setting it back up lets new opens succeed but does not
// revive devices already lost; those are to be closed and opened again.
void sv_audio_manual_set_server_down(int down) {
    std::vector<std::pair<SvAudioLostCallback, void*>> told;
    {
        std::lock_guard lock(g_lock);
        g_manualServerDown = down != 0;
        if (down)
            for (auto* dev : g_open)
                if (dev->backend == Backend::Manual && !dev->lostSignalled.exchange(true)) {
                    // Set before any owner is told, so a lostCallback that asks
                    // sv_audio_device_lost_with_server gets 1. Devices lost earlier by themselves
                    // are skipped and keep 0.
                    dev->lostWithServer = true;
                    if (dev->config.lostCallback)
                        told.emplace_back(dev->config.lostCallback, dev->config.user);
                }
    }
    // As a server's end reaches its clients: each owner hears it outside the list's lock, since it
    // may close its device at once.
    for (const auto& [callback, user] : told)
        callback(user);
}

} // extern "C"
