#include "platform/audio/pulse_stream.h"

#include "core/named_thread.h"
#include "platform/audio/pulse_link.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sonvela::audio {
namespace {

// How long one pass of the stream's loop sleeps at most while the server asks for nothing. Every
// ask of the owner wakes it (the loop's wake-up pipe keeps one sent before the sleep), so a corked
// stream, a paused microphone's, sleeps through rather than waking to find nothing to do.
constexpr auto kStreamPass = std::chrono::milliseconds(1000);
constexpr uint32_t kQueueEaseMs = 30000;

/// What a listing gathers: the default's name (from the server's info), then every device.
struct Listing {
    std::string defaultName;
    std::vector<std::pair<std::string, std::string>> devices; ///< name, description
    bool monitors = false; ///< a capture's monitor sources too (an open takes one by name)
};

void onServerInfo(pa_context*, const pa_server_info* info, void* user) {
    auto* listing = static_cast<std::pair<Listing*, bool>*>(user);
    if (info) {
        const char* name = listing->second ? info->default_source_name : info->default_sink_name;
        listing->first->defaultName = name ? name : "";
    }
}

void onListedSink(pa_context*, const pa_sink_info* info, int last, void* user) {
    if (!last && info)
        static_cast<Listing*>(user)->devices.emplace_back(info->name,
                                                          info->description ? info->description : info->name);
}

void onListedSource(pa_context*, const pa_source_info* info, int last, void* user) {
    auto* listing = static_cast<Listing*>(user);
    if (!last && info && (listing->monitors || info->monitor_of_sink == PA_INVALID_INDEX))
        listing->devices.emplace_back(info->name, info->description ? info->description : info->name);
}

std::chrono::milliseconds left(std::chrono::steady_clock::time_point end) {
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      end - std::chrono::steady_clock::now()));
}

using Failure = PulseStream::Failure;

/// Connects the link, waiting for the server until `end`; None once it is ready.
Failure connectBy(PulseLink& link, std::chrono::steady_clock::time_point end) {
    if (!link.context())
        return Failure::Refused;
    switch (link.connect(left(end))) {
    case PulseLink::Connect::Ready:
        return Failure::None;
    case PulseLink::Connect::TimedOut:
    case PulseLink::Connect::Stopped:
        return Failure::TimedOut;
    case PulseLink::Connect::Failed:
        break;
    }
    return Failure::NoServer;
}

/// Waits until `end` for the answer to `op`: None once it came.
Failure answered(PulseLink& link, pa_operation* op, std::chrono::steady_clock::time_point end) {
    if (link.wait(op, left(end)))
        return Failure::None;
    return link.ready() ? Failure::TimedOut : Failure::NoServer;
}

/// The server's sinks (playback) or sources (capture; monitors only where the listing asks), and the
/// default's name when `withDefault`, over a ready link, waiting for the server until `end`.
Failure listDevices(PulseLink& link, bool capture, bool withDefault,
                    std::chrono::steady_clock::time_point end, Listing& out) {
    std::pair<Listing*, bool> info{&out, capture};
    if (withDefault) {
        if (const Failure f =
                answered(link, pa_context_get_server_info(link.context(), &onServerInfo, &info), end);
            f != Failure::None)
            return f;
    }
    return answered(link,
                    capture ? pa_context_get_source_info_list(link.context(), &onListedSource, &out)
                            : pa_context_get_sink_info_list(link.context(), &onListedSink, &out),
                    end);
}

} // namespace

/// What the stream's thread and its owner share. Only the thread touches the server's objects once
/// the open has handed them over; the owner's asks reach it through atomics and a wake-up.
struct PulseStream::Impl {
    SvAudioDeviceConfig config{};
    bool capture = false;
    uint32_t frameBytes = 0;
    /// What the server asks for beyond the queue the stream keeps: never written, so no more than
    /// the queue waits on the server. The server still asks each time it has played a request's worth.
    size_t unfilledBytes = 0;
    size_t queueBytes = 0; ///< playback: what may wait on the server now; 0: all its buffer
    // A queue that ran dry is raised a step at a time, up to its most, and eased back to its least
    // only after a long spell of play without running dry: a busy desktop's late wake-ups come in
    // spells, and each step costs every voice that much more delay.
    size_t queueLeast = 0;
    size_t queueMost = 0;
    size_t queueStep = 0;
    size_t bufferBytes = 0;      ///< the server's buffer (tlength) as it last sized it
    uint64_t easeBytes = 0;      ///< play without running dry that eases the queue a step
    uint64_t playedSinceDry = 0; ///< written since the queue last ran dry or moved
    std::atomic<uint32_t> queueFrames{0};
    std::atomic<uint32_t> queueRaises{0};
    std::unique_ptr<PulseLink> link;
    pa_stream* stream = nullptr;
    NamedThread thread;

    std::atomic<bool> quit{false};
    std::atomic<bool> running{false}; ///< data callbacks run
    std::atomic<int> wantCorked{1};   ///< the owner's ask; the stream starts corked
    int corked = 1;                   ///< what the thread last sent the server
    std::atomic<uint32_t> flushAsks{0};
    uint32_t flushed = 0;
    std::mutex callback; ///< held by the thread while a data callback runs; a stop waits on it
    std::atomic<bool> opened{false};
    std::atomic<bool> lost{false};
    std::atomic<bool> serverGone{false};

    ~Impl() {
        if (stream) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_buffer_attr_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        // The link disconnects its context and frees its loop as it goes.
    }

    void signalLost() {
        if (!opened.load() || quit.load() || lost.exchange(true))
            return;
        serverGone = !link->ready();
        if (config.lostCallback)
            config.lostCallback(config.user);
    }

    static void onContextState(pa_context* c, void* user) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
            static_cast<Impl*>(user)->signalLost();
    }

    static void onStreamState(pa_stream* s, void* user) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
            static_cast<Impl*>(user)->signalLost();
    }

    /// Sets the queue (on the stream's thread): what stays unwritten follows, never below nothing.
    void setQueue(size_t bytes) {
        queueBytes = bytes;
        unfilledBytes = bufferBytes > queueBytes ? bufferBytes - queueBytes : 0;
        playedSinceDry = 0;
        queueFrames = static_cast<uint32_t>(queueBytes / frameBytes);
    }

    /// Sizes the queue's range from the buffer the server gave: at most all of it, as a stream
    /// without a queue keeps.
    void sizeQueue(const pa_buffer_attr& got) {
        bufferBytes = got.tlength;
        queueMost = std::max<size_t>(got.tlength, queueLeast);
        queueStep = std::max<size_t>(got.minreq / 2 / frameBytes, 1) * frameBytes;
        setQueue(std::min(queueBytes, queueMost));
    }

    /// The server sizes the buffer anew when the stream moves to another sink, whose latency may
    /// leave less of it.
    static void onBufferAttr(pa_stream* s, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(s))
            self->sizeQueue(*got);
    }

    /// The server ran out of sound to play: what waits there didn't cover a wake-up this late.
    static void onUnderflow(pa_stream*, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (self->queueBytes >= self->queueMost) {
            self->playedSinceDry = 0;
            return;
        }
        self->setQueue(std::min(self->queueBytes + self->queueStep, self->queueMost));
        self->queueRaises.fetch_add(1);
    }

    void easeQueue(size_t written) {
        if (queueBytes <= queueLeast)
            return;
        playedSinceDry += written;
        if (playedSinceDry >= easeBytes)
            setQueue(queueBytes > queueLeast + queueStep ? queueBytes - queueStep : queueLeast);
    }

    // The server wants `bytes` more: the data callback fills them, in place in the server's memory.
    static void onWrite(pa_stream* s, size_t bytes, void* user) {
        auto* self = static_cast<Impl*>(user);
        bytes = bytes > self->unfilledBytes ? bytes - self->unfilledBytes : 0;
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
            {
                // A stop holds the lock only for a moment; meanwhile the server gets silence.
                std::unique_lock held(self->callback, std::try_to_lock);
                if (held && self->running.load())
                    self->config.dataCallback(self->config.user, static_cast<float*>(data), nullptr, frames);
            }
            if (pa_stream_write(s, data, size_t(frames) * self->frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            bytes -= size_t(frames) * self->frameBytes;
            self->easeQueue(size_t(frames) * self->frameBytes);
        }
    }

    static void onRead(pa_stream* s, size_t, void* user) {
        auto* self = static_cast<Impl*>(user);
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            size_t length = 0;
            if (pa_stream_peek(s, &data, &length) < 0 || length == 0)
                return;
            // No data with a length is a hole in the recording: nothing to hand on.
            if (data) {
                std::unique_lock held(self->callback, std::try_to_lock);
                if (held && self->running.load())
                    self->config.dataCallback(self->config.user, nullptr, static_cast<const float*>(data),
                                              static_cast<uint32_t>(length / self->frameBytes));
            }
            pa_stream_drop(s);
        }
    }

    /// Sends the owner's corks and flushes; the answers are not waited for.
    void applyAsks() {
        if (!stream || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            return;
        const int wanted = wantCorked.load();
        if (wanted != corked) {
            corked = wanted;
            if (pa_operation* op = pa_stream_cork(stream, wanted, nullptr, nullptr))
                pa_operation_unref(op);
        }
        const uint32_t asks = flushAsks.load();
        if (asks != flushed) {
            flushed = asks;
            if (pa_operation* op = pa_stream_flush(stream, nullptr, nullptr))
                pa_operation_unref(op);
        }
    }

    /// The stream's thread: the server's asks and the owner's, until the stream goes.
    void run() {
        // The sound is on this thread, as SDL's device thread was: ask for its place ahead of the
        // others where this process may (as SDL does, quietly when it may not).
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -20);
        while (!quit.load()) {
            applyAsks();
            link->iterate(kStreamPass);
        }
    }
};

bool PulseStream::list(SvAudioKind kind, std::chrono::milliseconds limit, std::vector<Listed>& out,
                       Failure* why) {
    Failure ignored = Failure::None;
    Failure& failure = why ? *why : ignored;
    out.clear();
    const auto end = std::chrono::steady_clock::now() + limit;
    PulseLink link("Sonvela", nullptr);
    Listing listing;
    failure = connectBy(link, end);
    if (failure == Failure::None)
        failure = listDevices(link, kind == SV_AUDIO_CAPTURE, true, end, listing);
    if (failure != Failure::None)
        return false;
    for (const auto& [name, description] : listing.devices)
        out.push_back({description, name == listing.defaultName});
    return true;
}

bool PulseStream::wanted() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver || std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pulse") == 0;
}

PulseStream::PulseStream(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

PulseStream::~PulseStream() {
    m_impl->quit.store(true);
    m_impl->link->wakeup();
    m_impl->thread.join();
}

std::unique_ptr<PulseStream> PulseStream::open(const SvAudioDeviceConfig& config, const char* deviceName,
                                               std::chrono::milliseconds limit, Failure* why) {
    Failure ignored = Failure::None;
    Failure& failure = why ? *why : ignored;
    failure = Failure::Refused;
    const auto end = std::chrono::steady_clock::now() + limit;
    auto impl = std::make_shared<Impl>();
    impl->config = config;
    impl->capture = config.kind == SV_AUDIO_CAPTURE;
    impl->frameBytes = static_cast<uint32_t>(sizeof(float)) * config.channels;
    impl->link = std::make_unique<PulseLink>("Sonvela", config.role);
    Impl* self = impl.get();
    pa_context* context = impl->link->context();
    if (const Failure f = connectBy(*impl->link, end); f != Failure::None) {
        failure = f;
        return nullptr;
    }
    pa_context_set_state_callback(context, &Impl::onContextState, self);

    // A device asked for by its description (as SDL lists it) or its name.
    std::string found;
    if (const std::string wanted = deviceName ? deviceName : ""; !wanted.empty()) {
        Listing listing;
        listing.monitors = true;
        if (const Failure f = listDevices(*impl->link, impl->capture, false, end, listing);
            f != Failure::None) {
            failure = f;
            return nullptr;
        }
        for (const auto& [name, description] : listing.devices)
            if (found.empty() && (description == wanted || name == wanted))
                found = name;
        if (found.empty()) {
            failure = Failure::NoDevice;
            return nullptr;
        }
    }

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, config.sampleRate, static_cast<uint8_t>(config.channels)};
    if (!pa_sample_spec_valid(&spec))
        return nullptr;
    const char* label = config.streamName ? config.streamName : (impl->capture ? "Microphone" : "Sonvela");
    impl->stream = pa_stream_new(context, label, &spec, nullptr);
    if (!impl->stream)
        return nullptr;
    pa_stream_set_state_callback(impl->stream, &Impl::onStreamState, self);
    const uint32_t period = config.periodFrames * impl->frameBytes;
    // A device that asks for no buffer of its own holds four periods: one a server at work can take
    // while the next three wait, so a late wake-up is not yet a gap.
    const uint32_t held =
        config.bufferMs > 0
            ? std::max<uint32_t>(static_cast<uint32_t>(uint64_t(config.sampleRate) * config.bufferMs / 1000) *
                                     impl->frameBytes,
                                 2 * period)
            : 4 * period;
    const uint32_t queue =
        static_cast<uint32_t>(uint64_t(config.sampleRate) * config.queueMs / 1000) * impl->frameBytes;
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // A stream kept below its buffer starts (and starts again after running dry) once its queue is in.
    attr.prebuf = !impl->capture && queue > 0 && queue < held ? queue : uint32_t(-1);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (!found.empty())
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
    int connected = 0;
    if (impl->capture) {
        attr.tlength = attr.minreq = uint32_t(-1);
        attr.fragsize = config.fragmentFrames > 0 ? config.fragmentFrames * impl->frameBytes : period;
        pa_stream_set_read_callback(impl->stream, &Impl::onRead, self);
        connected =
            pa_stream_connect_record(impl->stream, found.empty() ? nullptr : found.c_str(), &attr, flags);
    } else {
        attr.tlength = held;
        attr.minreq = period;
        attr.fragsize = uint32_t(-1);
        pa_stream_set_write_callback(impl->stream, &Impl::onWrite, self);
        connected = pa_stream_connect_playback(impl->stream, found.empty() ? nullptr : found.c_str(), &attr,
                                               flags, nullptr, nullptr);
    }
    if (connected < 0)
        return nullptr;
    pa_stream* stream = impl->stream;
    const bool settled = impl->link->waitFor(
        [stream] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; }, left(end));
    if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY) {
        if (!impl->link->ready())
            failure = Failure::NoServer;
        else if (!settled)
            failure = Failure::TimedOut;
        return nullptr;
    }
    uint32_t periodFrames = config.periodFrames;
    uint32_t periods = 1;
    if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream)) {
        if (impl->capture) {
            periodFrames = std::max<uint32_t>(got->fragsize / impl->frameBytes, 1);
        } else {
            periodFrames = std::max<uint32_t>(got->minreq / impl->frameBytes, 1);
            periods = std::max<uint32_t>(got->tlength / std::max<uint32_t>(got->minreq, 1), 1);
            if (queue > 0 && got->tlength > queue) {
                impl->queueLeast = impl->queueBytes = queue;
                const uint64_t easeMs = config.queueEaseMs > 0 ? config.queueEaseMs : kQueueEaseMs;
                impl->easeBytes = uint64_t(config.sampleRate) * easeMs / 1000 * impl->frameBytes;
                impl->sizeQueue(*got);
                pa_stream_set_buffer_attr_callback(stream, &Impl::onBufferAttr, self);
                pa_stream_set_underflow_callback(stream, &Impl::onUnderflow, self);
            }
        }
    }
    impl->opened = true;
    // From here on the stream's own thread alone drives the loop.
    impl->thread = NamedThread(impl->capture ? "audio-in" : "audio-out", [self] { self->run(); });
    failure = Failure::None;
    std::unique_ptr<PulseStream> out(new PulseStream(std::move(impl)));
    out->m_periodFrames = periodFrames;
    out->m_periods = periods;
    return out;
}

bool PulseStream::start() {
    m_impl->running = true;
    m_impl->wantCorked = 0;
    m_impl->link->wakeup();
    return !m_impl->lost.load();
}

void PulseStream::stop() {
    m_impl->running = false;
    // A data callback under way finishes before this returns; a later one sees the stop.
    { std::lock_guard wait(m_impl->callback); }
    m_impl->wantCorked = 1;
    // What was written for playback is stale once it stops.
    if (!m_impl->capture)
        m_impl->flushAsks.fetch_add(1);
    m_impl->link->wakeup();
}

void PulseStream::setCorked(bool corked) {
    m_impl->running = !corked;
    m_impl->wantCorked = corked ? 1 : 0;
    if (corked && m_impl->capture)
        m_impl->flushAsks.fetch_add(1);
    m_impl->link->wakeup();
}

void PulseStream::queue(uint32_t& frames, uint32_t& raises) const {
    frames = m_impl->queueFrames.load();
    raises = m_impl->queueRaises.load();
}

bool PulseStream::serverLost() const {
    return m_impl->serverGone.load();
}

} // namespace sonvela::audio
