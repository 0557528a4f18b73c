#include "platform/audio/pulse_stream.h"

#include <pulse/pulseaudio.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sonvela::audio {
namespace {

// How long a server may take to take us in before the device is opened through SDL instead.
constexpr pa_usec_t kConnectLimit = 2 * PA_USEC_PER_SEC;

struct DeviceName {
    std::string wanted;
    std::string found;
};

void onSinkInfo(pa_context*, const pa_sink_info* info, int last, void* user) {
    auto* name = static_cast<DeviceName*>(user);
    if (!last && info && name->found.empty() &&
        ((info->description && name->wanted == info->description) || name->wanted == info->name))
        name->found = info->name;
}

void onSourceInfo(pa_context*, const pa_source_info* info, int last, void* user) {
    auto* name = static_cast<DeviceName*>(user);
    if (!last && info && name->found.empty() &&
        ((info->description && name->wanted == info->description) || name->wanted == info->name))
        name->found = info->name;
}

} // namespace

struct PulseStream::Impl {
    SvAudioDeviceConfig config{};
    bool capture = false;
    uint32_t frameBytes = 0;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool running = false;  ///< under the loop's lock
    bool closing = false;  ///< under the loop's lock
    bool timedOut = false; ///< the connect took too long
    bool opened = false;   ///< under the loop's lock; a failing open tells nobody it was lost
    pa_time_event* limit = nullptr;
    bool prioritySet = false; ///< the loop's thread only
    std::atomic<bool> lostSignalled{false};

    ~Impl() {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        closing = true;
        running = false;
        if (stream) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    // The sound is on this thread, as SDL's device thread was: ask for its place ahead of the
    // others where this process may (as SDL does, quietly when it may not).
    void raisePriority() {
        if (prioritySet)
            return;
        prioritySet = true;
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -20);
    }

    void signalLost() {
        if (opened && !closing && config.lostCallback && !lostSignalled.exchange(true))
            config.lostCallback(config.user);
    }

    void wait(pa_operation* operation) {
        if (!operation)
            return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop);
        pa_operation_unref(operation);
    }

    static void onContextState(pa_context* c, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
            self->signalLost();
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void onStreamState(pa_stream* s, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
            self->signalLost();
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void onConnectLimit(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                               void* user) {
        auto* self = static_cast<Impl*>(user);
        self->timedOut = true;
        self->limit = nullptr;
        api->time_free(event);
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void onOperationDone(pa_stream*, int, void* user) {
        pa_threaded_mainloop_signal(static_cast<Impl*>(user)->loop, 0);
    }

    // The server wants `bytes` more: the data callback fills them, in place in the server's memory.
    static void onWrite(pa_stream* s, size_t bytes, void* user) {
        auto* self = static_cast<Impl*>(user);
        self->raisePriority();
        while (bytes >= self->frameBytes) {
            void* data = nullptr;
            size_t length = bytes;
            if (pa_stream_begin_write(s, &data, &length) < 0 || !data)
                return;
            const uint32_t frames = static_cast<uint32_t>(length / self->frameBytes);
            if (frames == 0) {
                pa_stream_cancel_write(s);
                return;
            }
            std::memset(data, 0, size_t(frames) * self->frameBytes);
            if (self->running)
                self->config.dataCallback(self->config.user, static_cast<float*>(data), nullptr, frames);
            if (pa_stream_write(s, data, size_t(frames) * self->frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            bytes -= size_t(frames) * self->frameBytes;
        }
    }

    static void onRead(pa_stream* s, size_t, void* user) {
        auto* self = static_cast<Impl*>(user);
        self->raisePriority();
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            size_t length = 0;
            if (pa_stream_peek(s, &data, &length) < 0 || length == 0)
                return;
            // No data with a length is a hole in the recording: nothing to hand on.
            if (data && self->running)
                self->config.dataCallback(self->config.user, nullptr, static_cast<const float*>(data),
                                          static_cast<uint32_t>(length / self->frameBytes));
            pa_stream_drop(s);
        }
    }
};

bool PulseStream::wanted() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver || std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pulse") == 0;
}

PulseStream::PulseStream(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

PulseStream::~PulseStream() = default;

std::unique_ptr<PulseStream> PulseStream::open(const SvAudioDeviceConfig& config, const char* deviceName) {
    auto impl = std::make_unique<Impl>();
    impl->config = config;
    impl->capture = config.kind == SV_AUDIO_CAPTURE;
    impl->frameBytes = static_cast<uint32_t>(sizeof(float)) * config.channels;
    impl->loop = pa_threaded_mainloop_new();
    if (!impl->loop)
        return nullptr;
    pa_threaded_mainloop_set_name(impl->loop, impl->capture ? "audio-in" : "audio-out");
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(impl->loop);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "phone");
    impl->context = pa_context_new_with_proplist(api, "Sonvela", properties);
    pa_proplist_free(properties);
    if (!impl->context)
        return nullptr;
    Impl* self = impl.get();
    pa_context_set_state_callback(impl->context, &Impl::onContextState, self);
    if (pa_context_connect(impl->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    if (pa_threaded_mainloop_start(impl->loop) < 0)
        return nullptr;

    pa_threaded_mainloop_lock(impl->loop);
    // Unlocks whatever way this ends; the destructor takes the lock again.
    struct Unlock {
        pa_threaded_mainloop* loop;
        ~Unlock() { pa_threaded_mainloop_unlock(loop); }
    } unlock{impl->loop};

    impl->limit =
        pa_context_rttime_new(impl->context, pa_rtclock_now() + kConnectLimit, &Impl::onConnectLimit, self);
    for (;;) {
        const auto state = pa_context_get_state(impl->context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state) || impl->timedOut)
            return nullptr;
        pa_threaded_mainloop_wait(impl->loop);
    }
    if (impl->limit) {
        api->time_free(impl->limit);
        impl->limit = nullptr;
    }

    DeviceName name{deviceName ? deviceName : "", {}};
    if (!name.wanted.empty()) {
        impl->wait(impl->capture ? pa_context_get_source_info_list(impl->context, &onSourceInfo, &name)
                                 : pa_context_get_sink_info_list(impl->context, &onSinkInfo, &name));
        if (name.found.empty())
            return nullptr;
    }

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, config.sampleRate, static_cast<uint8_t>(config.channels)};
    if (!pa_sample_spec_valid(&spec))
        return nullptr;
    impl->stream = pa_stream_new(impl->context, impl->capture ? "Microphone" : "Hangout", &spec, nullptr);
    if (!impl->stream)
        return nullptr;
    pa_stream_set_state_callback(impl->stream, &Impl::onStreamState, self);
    const uint32_t period = config.periodFrames * impl->frameBytes;
    const uint32_t held = std::max<uint32_t>(
        static_cast<uint32_t>(uint64_t(config.sampleRate) * config.bufferMs / 1000) * impl->frameBytes,
        2 * period);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (!name.found.empty())
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
    int connected = 0;
    if (impl->capture) {
        attr.tlength = attr.minreq = uint32_t(-1);
        attr.fragsize = period;
        pa_stream_set_read_callback(impl->stream, &Impl::onRead, self);
        connected = pa_stream_connect_record(impl->stream, name.found.empty() ? nullptr : name.found.c_str(),
                                             &attr, flags);
    } else {
        attr.tlength = held;
        attr.minreq = period;
        attr.fragsize = uint32_t(-1);
        pa_stream_set_write_callback(impl->stream, &Impl::onWrite, self);
        connected = pa_stream_connect_playback(
            impl->stream, name.found.empty() ? nullptr : name.found.c_str(), &attr, flags, nullptr, nullptr);
    }
    if (connected < 0)
        return nullptr;
    for (;;) {
        const auto state = pa_stream_get_state(impl->stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            return nullptr;
        pa_threaded_mainloop_wait(impl->loop);
    }
    uint32_t periodFrames = config.periodFrames;
    uint32_t periods = 1;
    if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(impl->stream)) {
        if (impl->capture) {
            periodFrames = std::max<uint32_t>(got->fragsize / impl->frameBytes, 1);
        } else {
            periodFrames = std::max<uint32_t>(got->minreq / impl->frameBytes, 1);
            periods = std::max<uint32_t>(got->tlength / std::max<uint32_t>(got->minreq, 1), 1);
        }
    }
    impl->opened = true;
    std::unique_ptr<PulseStream> out(new PulseStream(nullptr));
    out->m_periodFrames = periodFrames;
    out->m_periods = periods;
    out->m_impl = std::move(impl);
    return out;
}

bool PulseStream::start() {
    pa_threaded_mainloop_lock(m_impl->loop);
    m_impl->running = true;
    m_impl->wait(pa_stream_cork(m_impl->stream, 0, &Impl::onOperationDone, m_impl.get()));
    const bool ok = PA_STREAM_IS_GOOD(pa_stream_get_state(m_impl->stream));
    pa_threaded_mainloop_unlock(m_impl->loop);
    return ok;
}

void PulseStream::stop() {
    pa_threaded_mainloop_lock(m_impl->loop);
    // Callbacks run under this lock: none runs now, and none calls the data callback from here on.
    m_impl->running = false;
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_impl->stream))) {
        if (pa_operation* cork = pa_stream_cork(m_impl->stream, 1, nullptr, nullptr))
            pa_operation_unref(cork);
        // What was written for playback is stale once it stops.
        if (!m_impl->capture)
            if (pa_operation* flush = pa_stream_flush(m_impl->stream, nullptr, nullptr))
                pa_operation_unref(flush);
    }
    pa_threaded_mainloop_unlock(m_impl->loop);
}

void PulseStream::setCorked(bool corked) {
    pa_threaded_mainloop_lock(m_impl->loop);
    m_impl->running = !corked;
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_impl->stream))) {
        if (pa_operation* cork = pa_stream_cork(m_impl->stream, corked ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(cork);
        if (corked && m_impl->capture)
            if (pa_operation* flush = pa_stream_flush(m_impl->stream, nullptr, nullptr))
                pa_operation_unref(flush);
    }
    pa_threaded_mainloop_unlock(m_impl->loop);
}

} // namespace sonvela::audio
