/*
 * Captures what a process tree plays by recording each of its playback streams on its own and
 * handing their sum to a sink. The owner's thread starts and stops a capture thread, which builds
 * one session that connects to the sound server, subscribes to playback streams, lists those
 * already playing, then loops until a stop or a lost connection. A stream that belongs to the tree
 * leads to a question for its sink's monitor source, and the answer opens a recording stream whose
 * samples gather in a buffer until the next sum. The two threads meet only in the shared block,
 * through its atomics and its mutex.
 */
#include "hangout/app_capture.h"

#include "core/named_thread.h"
#include "hangout/program_sound.h"
#include "platform/audio/pulse_link.h"

#include <spdlog/spdlog.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace sonvela::hangout {

// What the owner's thread and the capture thread have in common. The thread holds a plain pointer
// to it, so it must live until the thread has been joined.
struct AppCapture::Shared {
    NamedThread thread;
    std::chrono::milliseconds openTimeout{kAppOpenTimeout};
    std::atomic<bool> stopRequested{false};
    std::atomic<int> state{int(State::Starting)};
    mutable std::mutex mutex;
    std::string text;            ///< guarded by mutex
    pa_mainloop* loop = nullptr; ///< guarded by mutex: lets stop wake the capture thread

    void setState(State s, const std::string& t) {
        {
            std::lock_guard lock(mutex);
            text = t;
        }
        // Stored after the text, so a reader that sees Failed or Ended already finds the words
        // that belong to it.
        state.store(int(s));
    }
};

namespace {

// The limit for each of the two questions asked while opening, counted apart from the time allowed
// for connecting.
constexpr auto kOpWait = std::chrono::milliseconds(3000);
constexpr uint32_t kMaxBuffered = 48000; ///< frames kept per stream while waiting to be summed
// Both the longest sleep of one loop round and the shortest gap between two sums.
constexpr auto kEmitEvery = std::chrono::milliseconds(10);

/// One monitor stream of one playback stream, read on the capture thread.
class Session;

// The callbacks get the address of one of these, so it must not move while a question or a stream
// is open, and it must go through close before it is erased.
struct Monitor {
    Session* session = nullptr;
    uint32_t sinkInput = 0;
    pa_operation* pending = nullptr; ///< the question for the sink's monitor source, until answered
    pa_stream* stream = nullptr;
    std::vector<float> buffered; ///< interleaved stereo
};

class Session {
public:
    Session(AppCapture::Shared& shared, uint32_t root, uint32_t rate, AppCapture::Sink sink)
        : m_shared(shared), m_root(root), m_rate(rate), m_sink(std::move(sink)),
          m_link("Sonvela program sound") {}

    // The body runs before any member is destroyed, so the streams are closed while the connection
    // they belong to still exists.
    ~Session() {
        for (auto& [index, m] : m_monitors)
            close(m);
    }

    // Runs the whole capture on the calling thread. The loop is published first so that a stop can
    // interrupt even the connecting. A stop during opening ends as Failed with the text "stopped",
    // while a stop during capturing leaves the state at Capturing, because capture then returns
    // nothing.
    void run() {
        {
            std::lock_guard lock(m_shared.mutex);
            m_shared.loop = m_link.loop();
        }
        if (auto failure = open()) {
            m_shared.setState(AppCapture::State::Failed, *failure);
        } else {
            m_shared.state.store(int(AppCapture::State::Capturing));
            if (auto ended = capture())
                m_shared.setState(AppCapture::State::Ended, *ended);
        }
        // The pointer is withdrawn under the lock before the session and its loop are destroyed,
        // so a stop on the other thread can't wake a loop that is gone.
        std::lock_guard lock(m_shared.mutex);
        m_shared.loop = nullptr;
    }

private:
    // The result holds a text in every case, which is why open may dereference it without a check.
    std::optional<std::string> loopbackError(const char* text) {
        spdlog::warn("send: app loopback {}: {:#010x}", text, uint32_t(m_link.error()));
        return std::string(text);
    }

    // Returns nothing on success and otherwise the text to publish. The event callback is in place
    // before the subscription, and the process tree is read before the list is asked for, since
    // onSinkInput filters by that tree.
    std::optional<std::string> open() {
        if (!m_link.loop() || !m_link.context())
            return std::string("ran out of memory");
        switch (m_link.connect(m_shared.openTimeout, &m_shared.stopRequested)) {
        case audio::PulseLink::Connect::Ready:
            break;
        case audio::PulseLink::Connect::Stopped:
            return std::string("stopped");
        case audio::PulseLink::Connect::TimedOut:
            return std::string("didn't open in time");
        case audio::PulseLink::Connect::Failed:
            return loopbackError("didn't open");
        }
        auto* ctx = m_link.context();
        pa_context_set_subscribe_callback(
            ctx,
            [](pa_context*, pa_subscription_event_type_t t, uint32_t index, void* user) {
                auto* self = static_cast<Session*>(user);
                const auto kind = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
                // Nothing may throw back into the sound server's C code.
                try {
                    if (kind == PA_SUBSCRIPTION_EVENT_NEW)
                        self->m_appeared.push_back(index);
                    else if (kind == PA_SUBSCRIPTION_EVENT_REMOVE)
                        self->m_gone.push_back(index);
                } catch (const std::exception&) {
                }
            },
            this);
        // Subscribing comes before listing, so a stream that starts between the two isn't missed.
        // If it turns up in both, onSinkInput turns the second sighting away because the index is
        // already known.
        if (!m_link.wait(pa_context_subscribe(ctx, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr),
                         kOpWait, &m_shared.stopRequested))
            return m_shared.stopRequested.load() ? std::string("stopped") : *loopbackError("didn't start");
        refreshTree();
        if (!m_link.wait(pa_context_get_sink_input_info_list(ctx, &Session::onSinkInput, this), kOpWait,
                         &m_shared.stopRequested))
            return m_shared.stopRequested.load() ? std::string("stopped") : *loopbackError("didn't start");
        return std::nullopt;
    }

    /// Runs until a stop (nothing) or a broken connection ("stopped").
    std::optional<std::string> capture() {
        auto lastEmit = std::chrono::steady_clock::now();
        while (!m_shared.stopRequested.load()) {
            m_link.iterate(kEmitEvery);
            if (!m_link.ready()) {
                spdlog::info("send: app capture ended ({:#010x})", uint32_t(m_link.error()));
                return std::string("stopped");
            }
            // The callback only notes indexes and the work is done here, between loop rounds.
            // Events that came in while open was still waiting are handled in the first round.
            for (uint32_t index : std::exchange(m_gone, {}))
                if (auto it = m_monitors.find(index); it != m_monitors.end()) {
                    close(it->second);
                    m_monitors.erase(it);
                }
            auto appeared = std::exchange(m_appeared, {});
            if (!appeared.empty()) {
                // The new stream may belong to a process started since the last look, so the tree
                // is read again before the filter uses it.
                refreshTree();
                // A stream that has already gone again is asked about all the same. The server
                // answers with an error, which reaches onSinkInput as a non-zero end mark and is
                // ignored.
                for (uint32_t index : appeared)
                    if (auto* op = pa_context_get_sink_input_info(m_link.context(), index,
                                                                  &Session::onSinkInput, this))
                        pa_operation_unref(op);
            }
            const auto now = std::chrono::steady_clock::now();
            // An event can wake the loop early. After a wake at 4 ms nothing is summed yet, and
            // the samples wait in their buffers for a later round.
            if (now - lastEmit >= kEmitEvery) {
                emit();
                lastEmit = now;
            }
        }
        return std::nullopt;
    }

    void refreshTree() { m_tree = processTree(readProcessTable(), m_root); }

    // Serves both the full list and the question about one stream. The end mark, which comes
    // without a stream, and indexes already known are passed over.
    static void onSinkInput(pa_context* ctx, const pa_sink_input_info* info, int eol, void* user) {
        auto* self = static_cast<Session*>(user);
        if (eol || !info || self->m_monitors.count(info->index))
            return;
        const char* pidText = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        if (!pidText)
            return;
        char* end = nullptr;
        const unsigned long pid = std::strtoul(pidText, &end, 10);
        // The whole text must be a number: "12a" is refused because parsing stops at the "a", and
        // a text without digits gives 0. This program's own process is left out even when it is
        // part of the tree.
        if (*end || pid == 0 || pid == unsigned(getpid()) || !self->m_tree.count(uint32_t(pid)))
            return;
        // The entry is made before the answer arrives, so its presence also marks the stream as
        // already asked about.
        auto& m = self->m_monitors[info->index];
        m.session = self;
        m.sinkInput = info->index;
        // The monitor is of the sink the stream plays on: ask for that sink's monitor source. The
        // question is cancelled if the stream goes first, so the answer never meets a removed entry.
        m.pending = pa_context_get_sink_info_by_index(
            ctx, info->sink,
            [](pa_context*, const pa_sink_info* sink, int eol, void* user) {
                auto* monitor = static_cast<Monitor*>(user);
                // The end mark is the last call for this question, on success and on error alike,
                // so the operation is released here. A null pending then tells close that there is
                // nothing left to cancel.
                if (eol) {
                    if (monitor->pending) {
                        pa_operation_unref(monitor->pending);
                        monitor->pending = nullptr;
                    }
                    return;
                }
                if (sink && sink->monitor_source_name)
                    monitor->session->connect(monitor->sinkInput, sink->monitor_source_name);
            },
            &m);
    }

    void connect(uint32_t sinkInput, const char* monitorSource) {
        auto it = m_monitors.find(sinkInput);
        if (it == m_monitors.end() || it->second.stream)
            return;
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, m_rate, 2};
        pa_stream* s = pa_stream_new(m_link.context(), "program sound", &spec, nullptr);
        if (!s)
            return;
        // Narrows the recording to this one playback stream; without it the monitor source would
        // deliver everything that plays on the sink. It has to be set before the stream is
        // connected.
        pa_stream_set_monitor_stream(s, sinkInput);
        it->second.buffered.reserve(size_t(kMaxBuffered) * 2);
        pa_stream_set_read_callback(
            s,
            [](pa_stream* stream, size_t, void* user) {
                // The buffer was reserved up front and is capped, so this never allocates or throws.
                auto* m = static_cast<Monitor*>(user);
                const void* data = nullptr;
                size_t bytes = 0;
                // Zero bytes from a peek mean an empty buffer, which must not be dropped, so the
                // loop ends there.
                while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 &&
                       bytes > 0) {
                    // Null data with a size is a hole in the recording. It is dropped like any
                    // other piece but adds no samples.
                    if (data) {
                        const auto* f = static_cast<const float*>(data);
                        // Rounds down to an even count so that left and right never swap places:
                        // 3844 bytes are 961 floats, of which 960 are taken.
                        const size_t n = bytes / sizeof(float) & ~size_t(1);
                        // A piece that doesn't fit under the cap is left out whole, so what is
                        // already waiting stays unbroken.
                        if (m->buffered.size() + n <= size_t(kMaxBuffered) * 2)
                            m->buffered.insert(m->buffered.end(), f, f + n);
                    }
                    pa_stream_drop(stream);
                }
            },
            &it->second);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        // Asks for pieces of 10 ms: at 48000 Hz that is 480 frames of 8 bytes, or 3840 bytes. The
        // latency flag below lets the server tune the source to this size.
        attr.fragsize = uint32_t(pa_usec_to_bytes(10000, &spec));
        if (pa_stream_connect_record(s, monitorSource, &attr, pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY)) <
            0) {
            pa_stream_unref(s);
            return;
        }
        it->second.stream = s;
    }

    static void close(Monitor& m) {
        if (m.pending) {
            pa_operation_cancel(m.pending);
            pa_operation_unref(m.pending);
            m.pending = nullptr;
        }
        if (!m.stream)
            return;
        // The callback is removed before the disconnect, so no late read can reach an entry about
        // to be erased.
        pa_stream_set_read_callback(m.stream, nullptr, nullptr);
        pa_stream_disconnect(m.stream);
        pa_stream_unref(m.stream);
        m.stream = nullptr;
    }

    /// Sums what every stream has so far; a stream that is behind adds what it has to the start.
    void emit() {
        // The longest buffer sets the length. With 480 frames from one stream and 300 from another
        // the sink gets 480, of which the last 180 hold the first stream alone, and both buffers
        // end up empty.
        size_t frames = 0;
        for (const auto& [index, m] : m_monitors)
            frames = std::max(frames, m.buffered.size() / 2);
        if (frames == 0)
            return;
        m_mix.assign(frames * 2, 0.0f);
        for (auto& [index, m] : m_monitors) {
            const size_t n = std::min(frames * 2, m.buffered.size());
            // The sum isn't limited: two samples of 0.8 reach the sink as 1.6.
            for (size_t i = 0; i < n; ++i)
                m_mix[i] += m.buffered[i];
            m.buffered.erase(m.buffered.begin(), m.buffered.begin() + ptrdiff_t(n));
        }
        if (m_sink)
            m_sink(m_mix.data(), unsigned(frames));
    }

    AppCapture::Shared& m_shared;
    uint32_t m_root;
    uint32_t m_rate;
    AppCapture::Sink m_sink;
    audio::PulseLink m_link;
    std::set<uint32_t> m_tree;
    std::map<uint32_t, Monitor> m_monitors; ///< by playback stream index; nodes stay put for the callbacks
    std::vector<uint32_t> m_appeared;
    std::vector<uint32_t> m_gone;
    std::vector<float> m_mix;
};

} // namespace

AppCapture::AppCapture(std::chrono::milliseconds openTimeout) : m_shared(std::make_unique<Shared>()) {
    m_shared->openTimeout = openTimeout;
}

AppCapture::~AppCapture() {
    stop();
}

void AppCapture::start(uint32_t processId, uint32_t sampleRate, Sink sink) {
    stop();
    m_shared->stopRequested.store(false);
    m_shared->state.store(int(State::Starting));
    Shared* shared = m_shared.get();
    // The flag was cleared only after stop had joined the earlier thread, so that thread can't
    // miss its stop. A sample rate of 0 means 48000.
    m_shared->thread =
        NamedThread("app-capture", [shared, processId, sampleRate, sink = std::move(sink)]() mutable {
            Session session(*shared, processId, sampleRate == 0 ? 48000 : sampleRate, std::move(sink));
            session.run();
        });
}

void AppCapture::stop() {
    // The flag is set before the wake-up, so the thread finds it as soon as it wakes. If the loop
    // isn't published yet, the flag alone ends the capture.
    m_shared->stopRequested.store(true);
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->loop)
            pa_mainloop_wakeup(m_shared->loop);
    }
    // Joined without the mutex held: the capture thread needs that mutex to withdraw its loop, and
    // holding it here would leave both waiting for each other.
    m_shared->thread.join();
    m_shared->thread = NamedThread();
}

AppCapture::State AppCapture::state() const {
    return State(m_shared->state.load());
}

std::string AppCapture::stateText() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->text;
}

} // namespace sonvela::hangout
