#include "platform/audio/device_owner.h"

#include "core/named_thread.h"
#include "platform/audio/server_watch.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace sonvela::audio {
namespace {

/// Where the device is asked to be, and where it is.
enum class Want { Closed, Stopped, Started, Paused };

// How long after the server's socket is made anew a lost device tries again: the server loads its
// devices around the time it takes connections.
constexpr auto kAfterServerMade = std::chrono::milliseconds(200);

/// Failures of an open after a loss that mean the server is still away (gone, or not answering).
bool serverAway(SvAudioResult r) {
    return r == SV_AUDIO_ERROR_NO_BACKEND || r == SV_AUDIO_ERROR_TIMED_OUT;
}

} // namespace

const char* deviceNewsText(DeviceNews news) {
    switch (news) {
    case DeviceNews::Opened:
        return "opened";
    case DeviceNews::Failed:
        return "failed";
    case DeviceNews::Lost:
        return "lost";
    case DeviceNews::Back:
        return "back";
    case DeviceNews::Unplugged:
        return "unplugged";
    }
    return "unknown";
}

/// What the owner thread and the asks share. The thread holds a share of it, so a thread left
/// closing a stalled device when its owner goes still has everything it touches.
struct DeviceOwner::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(Options o) : options(std::move(o)) {}

    Options options;

    // Guarded by lock: the asks, the thread's life and what the queries read.
    mutable std::mutex lock;
    std::condition_variable wake;
    Want want = Want::Closed;
    uint32_t reopenAsks = 0;
    bool quit = false;
    bool running = false; ///< a thread is at work; it clears this as the last thing it does
    bool open = false;
    bool lost = false;
    bool lostSignalled = false;        ///< the device's lost callback ran
    std::atomic<bool> silenced{false}; ///< the owner has gone: news from then on tells nobody
    std::mutex newsLock;               ///< held while news is told on the owner thread
    SvAudioDeviceFormat format{};

    // The device, for withDevice: taken out under this lock before it is closed.
    mutable std::mutex deviceLock;
    SvAudioDevice* device = nullptr;

    bool serverMade = false; ///< the server's socket was made anew since the last try (guarded by lock)

    // The thread's own.
    std::unique_ptr<ServerWatch::Handle> serverWatch; ///< while lost; let go with the lock not held
    Want applied = Want::Closed;
    bool contextHeld = false;
    uint32_t reopenSeen = 0;

    static void onLost(void* user) {
        auto* self = static_cast<Impl*>(user);
        if (self->options.lostNow) {
            bool withServer = false;
            {
                std::lock_guard held(self->deviceLock);
                withServer = self->device && sv_audio_device_lost_with_server(self->device) != 0;
            }
            // As news is: never once the owner has gone.
            std::lock_guard telling(self->newsLock);
            if (!self->silenced.load())
                self->options.lostNow(withServer);
        }
        {
            std::lock_guard guard(self->lock);
            self->lostSignalled = true;
        }
        self->wake.notify_all();
    }

    bool needsThread() const { return want != Want::Closed || open; }

    /// While lost, a server that starts again wakes the thread. Called with the lock not held: a
    /// handle that goes waits for a wake-up under way, which takes the lock.
    void watchServer(bool on) {
        if (!on) {
            serverWatch.reset();
            return;
        }
        if (!serverWatch)
            serverWatch = ServerWatch::watch([this] {
                {
                    std::lock_guard guard(lock);
                    serverMade = true;
                }
                wake.notify_all();
            });
    }

    void tell(DeviceNews news, SvAudioResult why) {
        if (!options.news)
            return;
        if (!options.post) {
            // The owner's end waits for news under way, so its user is there throughout.
            std::lock_guard telling(newsLock);
            if (!silenced.load())
                options.news(news, why);
            return;
        }
        options.post([self = shared_from_this(), news, why] {
            // Runs where the asks come from, so the owner can't go during it.
            if (!self->silenced.load())
                self->options.news(news, why);
        });
    }

    SvAudioResult openDevice() {
        if (!contextHeld) {
            if (const SvAudioResult r = sv_audio_context_acquire(); r != SV_AUDIO_OK)
                return r;
            contextHeld = true;
        }
        const std::string name = options.deviceName ? options.deviceName() : std::string();
        // The device layer calls one user for both callbacks: the owner's, which hands the data on.
        SvAudioDeviceConfig config = options.config;
        config.deviceName = name.empty() ? nullptr : name.c_str();
        config.dataCallback = &Impl::onData;
        config.lostCallback = &Impl::onLost;
        config.user = this;
        SvAudioDevice* opened = nullptr;
        const SvAudioResult r = sv_audio_device_open(&config, &opened);
        if (r != SV_AUDIO_OK) {
            releaseContext();
            return r;
        }
        SvAudioDeviceFormat got{};
        sv_audio_device_format(opened, &got);
        {
            std::lock_guard guard(deviceLock);
            device = opened;
        }
        std::lock_guard guard(lock);
        format = got;
        return SV_AUDIO_OK;
    }

    static void onData(void* user, float* output, const float* input, uint32_t frames) {
        auto* self = static_cast<Impl*>(user);
        self->options.config.dataCallback(self->options.config.user, output, input, frames);
    }

    void releaseContext() {
        if (contextHeld)
            sv_audio_context_release();
        contextHeld = false;
    }

    void closeDevice() {
        SvAudioDevice* closing = nullptr;
        {
            std::lock_guard guard(deviceLock);
            closing = std::exchange(device, nullptr);
        }
        sv_audio_device_close(closing); // no data callback runs after this
        releaseContext();
        applied = Want::Closed;
    }

    /// Takes the device from where it is to where it is asked to be.
    void apply(Want to) {
        SvAudioDevice* d = device; // the thread's own while open
        if (to == Want::Stopped) {
            sv_audio_device_stop(d);
        } else if (to == Want::Started) {
            if (applied == Want::Paused)
                sv_audio_device_pause(d, 0);
            else
                sv_audio_device_start(d);
        } else if (to == Want::Paused) {
            if (applied != Want::Started)
                sv_audio_device_start(d);
            sv_audio_device_pause(d, 1);
        }
        applied = to;
    }

    /// The owner thread: carries the asks out one at a time, with the lock let go around every call
    /// into the device layer, which may wait on the sound server.
    void run() {
        std::unique_lock guard(lock);
        auto nextTry = std::chrono::steady_clock::now();
        for (;;) {
            const Want w = quit ? Want::Closed : want;
            if (open && lostSignalled) {
                lostSignalled = false;
                const bool withServer = sv_audio_device_lost_with_server(device) != 0;
                if (withServer || options.reopenUnplugged) {
                    open = false;
                    guard.unlock();
                    closeDevice();
                    guard.lock();
                }
                if (withServer) {
                    lost = true;
                    nextTry = std::chrono::steady_clock::now();
                }
                // The device alone went: the user hears it and decides, unless it is opened again
                // by itself (the name asked for then may be another).
                guard.unlock();
                watchServer(withServer);
                tell(withServer ? DeviceNews::Lost : DeviceNews::Unplugged,
                     withServer ? SV_AUDIO_ERROR_NO_BACKEND : SV_AUDIO_ERROR_DEVICE_FAILED);
                guard.lock();
                continue;
            }
            if (w == Want::Closed) {
                lost = false;
                lostSignalled = false;
                if (serverWatch) {
                    guard.unlock();
                    watchServer(false);
                    guard.lock();
                    continue;
                }
                if (open) {
                    open = false;
                    guard.unlock();
                    closeDevice();
                    guard.lock();
                    continue;
                }
                // What the callback read goes with the last thread of an owner that has gone,
                // whether or not anyone has joined it yet.
                std::shared_ptr<void> kept = quit ? std::move(options.keep) : nullptr;
                // The last act: after it the thread only returns, so whoever joins it next waits
                // for nothing.
                running = false;
                wake.notify_all();
                guard.unlock();
                return;
            }
            if (open && reopenAsks != reopenSeen) {
                reopenSeen = reopenAsks;
                open = false;
                guard.unlock();
                closeDevice();
                guard.lock();
                continue;
            }
            if (!open) {
                reopenSeen = reopenAsks;
                if (lost && std::exchange(serverMade, false))
                    nextTry = std::min(nextTry, std::chrono::steady_clock::now() + kAfterServerMade);
                if (lost && std::chrono::steady_clock::now() < nextTry) {
                    // Until the next slow try, or until the server is made anew, or an ask.
                    wake.wait_until(guard, nextTry);
                    continue;
                }
                const bool wasLost = lost;
                lostSignalled = false;
                guard.unlock();
                const SvAudioResult r = openDevice();
                guard.lock();
                if (r == SV_AUDIO_OK) {
                    open = true;
                    lost = false;
                    // Told once it is as asked: started, when that is what was asked.
                    const Want now = quit ? Want::Closed : want;
                    guard.unlock();
                    watchServer(false);
                    if (now != Want::Closed)
                        apply(now);
                    tell(wasLost ? DeviceNews::Back : DeviceNews::Opened, SV_AUDIO_OK);
                    guard.lock();
                } else if (wasLost ? serverAway(r) : r == SV_AUDIO_ERROR_TIMED_OUT) {
                    // Watched until it answers: tried again soon after the server's socket is made
                    // anew (a server that starts), and every `retryEvery` meanwhile (a stopped
                    // server, or one whose socket can't be watched), each try bounded by the device
                    // layer's own limit.
                    lost = true;
                    nextTry = std::chrono::steady_clock::now() + options.retryEvery;
                    guard.unlock();
                    watchServer(true);
                    if (!wasLost)
                        tell(DeviceNews::Lost, r);
                    guard.lock();
                } else {
                    lost = false;
                    if (want != Want::Closed)
                        want = Want::Closed;
                    guard.unlock();
                    watchServer(false);
                    tell(DeviceNews::Failed, r);
                    guard.lock();
                }
                continue;
            }
            if (w != applied) {
                guard.unlock();
                apply(w);
                guard.lock();
                continue;
            }
            wake.wait(guard);
        }
    }
};

namespace {

/// Owner threads still finishing a close after their owner went, joined once they are done (at the
/// latest as the process ends): an owner never waits for its thread, which may be inside an open
/// that the sound server holds for seconds.
class Behind {
public:
    static Behind& instance() {
        static Behind behind;
        return behind;
    }
    void keep(std::shared_ptr<DeviceOwner::Impl> impl, NamedThread thread) {
        std::lock_guard guard(m_lock);
        reap();
        m_threads.push_back({std::move(impl), std::move(thread)});
    }
    void reapNow() {
        std::lock_guard guard(m_lock);
        reap();
    }

private:
    struct Entry {
        std::shared_ptr<DeviceOwner::Impl> impl;
        NamedThread thread; ///< joined as the entry goes: by then it has retired, or is told to
    };
    void reap();
    std::mutex m_lock;
    std::vector<Entry> m_threads;
};

} // namespace

DeviceOwner::DeviceOwner(Options options) : m_impl(std::make_shared<Impl>(std::move(options))) {
    Behind::instance().reapNow();
}

DeviceOwner::~DeviceOwner() {
    {
        // News being told now finishes first; none is told afterwards.
        std::lock_guard telling(m_impl->newsLock);
        m_impl->silenced = true;
    }
    bool ended = false;
    {
        std::lock_guard guard(m_impl->lock);
        m_impl->quit = true;
        ended = !m_impl->running;
    }
    m_impl->wake.notify_all();
    if (ended)
        m_thread.join(); // retired: all it had left to do was return
    else
        Behind::instance().keep(m_impl, std::move(m_thread));
}

template <class Change> void DeviceOwner::ask(Change change) {
    bool startThread = false;
    {
        std::lock_guard guard(m_impl->lock);
        change(*m_impl);
        startThread = !m_impl->running && m_impl->needsThread();
        if (startThread)
            m_impl->running = true;
    }
    m_impl->wake.notify_all();
    if (!startThread)
        return;
    // The thread before, if any, has retired: all it has left to do is return.
    m_thread.join();
    m_thread = NamedThread(m_impl->options.thread, [impl = m_impl] { impl->run(); });
}

void DeviceOwner::open(bool started) {
    ask([started](Impl& d) { d.want = started ? Want::Started : Want::Stopped; });
}

void DeviceOwner::start() {
    ask([](Impl& d) { d.want = Want::Started; });
}

void DeviceOwner::stop() {
    ask([](Impl& d) {
        if (d.want != Want::Closed)
            d.want = Want::Stopped;
    });
}

void DeviceOwner::pause(bool paused) {
    ask([paused](Impl& d) {
        if (d.want == Want::Started && paused)
            d.want = Want::Paused;
        else if (d.want == Want::Paused && !paused)
            d.want = Want::Started;
    });
}

void DeviceOwner::reopen() {
    ask([](Impl& d) {
        if (d.want != Want::Closed)
            ++d.reopenAsks;
    });
}

void DeviceOwner::close() {
    ask([](Impl& d) { d.want = Want::Closed; });
}

void Behind::reap() {
    std::erase_if(m_threads, [](const Entry& e) {
        std::lock_guard guard(e.impl->lock);
        return !e.impl->running;
    });
}

bool DeviceOwner::isOpen() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->open;
}

bool DeviceOwner::atRest() const {
    std::lock_guard guard(m_impl->lock);
    return !m_impl->running;
}

bool DeviceOwner::isLost() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->lost;
}

bool DeviceOwner::format(SvAudioDeviceFormat& out) const {
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->open)
        return false;
    out = m_impl->format;
    return true;
}

void DeviceOwner::withDevice(const std::function<void(SvAudioDevice*)>& work) const {
    std::lock_guard guard(m_impl->deviceLock);
    work(m_impl->device);
}

} // namespace sonvela::audio
