/*
 * Stands in for a backend that is still being made. start launches make on its own thread, make
 * publishes its result under m_mutex and signals m_made, and join waits for that signal before
 * passing the call on. Once m_ready is set, m_backend is never null, because a failed make puts a
 * null backend there. Each join also records whether its address was a media server's, which
 * carriesMedia and silenceReason then report.
 */
#include "hangout/rtc/deferred_backend.h"

#include "hangout/rtc/null_backend.h"

#include <spdlog/spdlog.h>

namespace sonvela::rtc {
namespace {

constexpr const char* kNoSound = "Hangouts have no sound in this copy of Sonvela.";
constexpr const char* kNoMediaServer =
    "This hangout has no sound: the service runs no media server. People and chat work as usual.";

/// Whether a join's address is a media server's, which the room layer reaches over WebSocket.
bool isMediaServerAddress(const std::string& url) {
    return url.starts_with("ws://") || url.starts_with("wss://");
}

} // namespace

std::shared_ptr<DeferredBackend> DeferredBackend::create(Maker maker, std::chrono::milliseconds makeWait) {
    auto backend = std::make_shared<DeferredBackend>(std::move(maker), makeWait);
    addProcessPart(backend);
    return backend;
}

DeferredBackend::DeferredBackend(Maker maker, std::chrono::milliseconds makeWait)
    : m_maker(std::move(maker)), m_makeWait(makeWait) {}

DeferredBackend::~DeferredBackend() {
    // The maker holds no share of this object: it must end before the members it writes go.
    m_thread.join();
}

void DeferredBackend::start() {
    std::lock_guard lock(m_mutex);
    if (m_started)
        return;
    m_started = true;
    m_thread = NamedThread("backend-load", [this] { make(); });
}

void DeferredBackend::stop() {
    {
        std::lock_guard lock(m_mutex);
        // m_started stays set after a stop, so a later start doesn't run the maker again. The join
        // below happens without the lock, since make needs it to publish its result.
        if (!m_started)
            return;
    }
    m_thread.join();
}

void DeferredBackend::make() {
    std::shared_ptr<Backend> made;
    std::string silence;
    try {
        // Three outcomes count as failure: no maker, an error, and a success that holds a null
        // pointer. Only the error brings its own message.
        auto result =
            m_maker ? m_maker() : Result<std::shared_ptr<Backend>>(Error{0, "no_maker", kNoSound, ""});
        if (result && result.value()) {
            made = std::move(result).value();
        } else {
            silence = result ? kNoSound : result.error().message;
            // silenceReason reads an empty m_silence as a maker that succeeded, so a failure must
            // leave some text.
            if (silence.empty())
                silence = kNoSound;
        }
    } catch (const std::exception& e) {
        spdlog::warn("hangout: the room backend couldn't be made: {}", e.what());
        silence = kNoSound;
    }
    if (!made) {
        spdlog::warn("hangout: hangouts join without sound: {}", silence);
        made = std::make_shared<NullBackend>();
    }
    {
        // All three change under one lock, so whoever sees m_ready also sees the backend and the
        // reason that belong to it.
        std::lock_guard lock(m_mutex);
        m_backend = std::move(made);
        m_silence = std::move(silence);
        m_ready = true;
    }
    m_made.notify_all();
}

bool DeferredBackend::ready() const {
    std::lock_guard lock(m_mutex);
    return m_ready;
}

bool DeferredBackend::carriesMedia() const {
    std::lock_guard lock(m_mutex);
    // m_ready is tested first because m_backend is still null before it.
    return !m_ready || (!m_noMediaServer && m_backend->carriesMedia());
}

std::string DeferredBackend::silenceReason() const {
    std::lock_guard lock(m_mutex);
    if (!m_ready)
        return {};
    if (!m_silence.empty())
        return m_silence;
    return m_noMediaServer ? kNoMediaServer : m_backend->silenceReason();
}

std::shared_ptr<BackendSession> DeferredBackend::join(const std::string& url, const std::string& token,
                                                      const RoomOptions& options,
                                                      std::shared_ptr<EventSink> sink) {
    // A join may come before anyone started the layer (a room made by hand); the maker starts here.
    start();
    std::shared_ptr<Backend> backend;
    bool silent = false;
    {
        std::unique_lock lock(m_mutex);
        // Running out of time refuses this join only: the maker keeps going, and a later join can
        // still find its backend.
        if (!m_made.wait_for(lock, m_makeWait, [this] { return m_ready; })) {
            spdlog::warn("hangout: join refused: the room backend wasn't ready within {} ms",
                         m_makeWait.count());
            return nullptr;
        }
        backend = m_backend;
        silent = m_noMediaServer = backend->carriesMedia() && !isMediaServerAddress(url);
        if (silent) {
            spdlog::warn(
                "hangout: the service gave no media server's address; this room joins without sound");
            if (!m_silent)
                m_silent = std::make_shared<NullBackend>();
            // Only the choice is made under the lock; the join itself can block, and ready or
            // silenceReason must not wait for it.
            backend = m_silent;
        }
    }
    // The null backend refuses a join with no address at all, which is how a service may say it has
    // no media server.
    return backend->join(url.empty() && silent ? std::string("no-media-server:") : url, token, options,
                         std::move(sink));
}

} // namespace sonvela::rtc
